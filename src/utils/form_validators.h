#pragma once

#include <QString>
#include <exception>

// The checks and the keyring text the login and registration forms share; their
// failure messages come from ErrorClassifier. Field checks return the error text in
// the UI language, empty when the value is fine.
namespace FormValidators {

// Whole-text matches; Unicode white space counts as space in an e-mail address.
bool isEmail(const QString &text);
// 6 to 20 ASCII letters and digits, at least one of each.
bool isRegistrationPassword(const QString &text);
// "+", a first digit 1 to 9, then 1 to 14 digits.
bool isPhone(const QString &text);

QString emailError(const QString &email);
QString requiredPasswordError(const QString &password);
QString nameError(const QString &name);
QString registrationPasswordError(const QString &password);
QString confirmationError(const QString &confirmation, const QString &password);
QString phoneError(const QString &phone);

// The platform's credential storage is missing altogether (no keyring running), so a
// login cannot be kept; retrying does not help.
bool isKeyringMissing(const std::exception &error);
bool isKeyringMissing(std::exception_ptr error);
QString keyringMissingText();

} // namespace FormValidators
