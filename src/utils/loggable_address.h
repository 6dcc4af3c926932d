#pragma once

#include <QString>
#include <QUrl>

// How an address appears in log lines and error texts: scheme, host, port and path.
// The query (it carries the user's public IP), the fragment and any user name or
// password are dropped, and a path segment that is a signature or token (32 or more
// hexadecimal digits) is masked.
QString loggableAddress(const QUrl &url);

// text with every spelling of url (as sent, encoded or shown) replaced by its loggable form.
QString withLoggableAddress(QString text, const QUrl &url);
