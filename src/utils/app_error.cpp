/*
 * Turns any caught exception into log text and an ErrorKind: AppError subclasses give their own
 * text form and kind, everything else gets a generic text and Unknown.
 */
#include "utils/app_error.h"

QString errorText(const std::exception &e)
{
    if (auto *app = dynamic_cast<const AppError *>(&e))
        return app->toString();
    return QStringLiteral("Exception: ") + QString::fromUtf8(e.what());
}

QString errorText(std::exception_ptr e)
{
    // An empty pointer gives empty text; a thrown value that is no std::exception gives a fixed
    // unknown-error text.
    if (!e)
        return {};
    try {
        std::rethrow_exception(e);
    } catch (const std::exception &ex) {
        return errorText(ex);
    } catch (...) {
        return QStringLiteral("Exception: unknown error");
    }
}

ErrorKind errorKind(const std::exception &e)
{
    auto *app = dynamic_cast<const AppError *>(&e);
    return app ? app->kind() : ErrorKind::Unknown;
}

ErrorKind errorKind(std::exception_ptr e)
{
    if (!e)
        return ErrorKind::Unknown;
    try {
        std::rethrow_exception(e);
    } catch (const std::exception &ex) {
        return errorKind(ex);
    } catch (...) {
    }
    return ErrorKind::Unknown;
}
