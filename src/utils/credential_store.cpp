/*
 * Reads, writes and removes secrets through QtKeychain, one job per call, and turns the library's
 * failures into CredentialStoreError. Each error carries a log message, a text for the user and a
 * flag that tells a missing keyring from other failures. Each method builds a job with makeJob,
 * awaits run(), which starts the job from the event loop once the coroutine waits for finished,
 * and then reads the job's error code. Jobs are held by a unique_ptr that hands them to
 * deleteLater.
 */
#include "utils/credential_store.h"

#include <QCoro/QCoroSignal>
#include <QTimer>
#include <memory>
#include <qt6keychain/keychain.h>

namespace {

const QString kUnavailableText = QStringLiteral(
    "The system keyring is not available. Lumora Ai keeps your login in the system keyring (Secret Service, "
    "such as GNOME Keyring or KWallet); please install or unlock one and try again.");
const QString kLockedText = QStringLiteral(
    "The system keyring is locked or refused access. Lumora Ai keeps your login in the system keyring; "
    "please unlock it and try again.");
const QString kDeniedText =
    QStringLiteral("Access to the system keyring was refused, so Lumora Ai cannot use your saved login. "
                   "Allow Lumora Ai to use the keyring and try again.");
const QString kDeleteText =
    QStringLiteral("Lumora Ai could not remove your saved login from the system keyring. Please try again.");
const QString kOtherText =
    QStringLiteral("Lumora Ai could not use the system keyring. Please try again, and restart your session "
                   "if the problem remains.");

// Texts with which the Secret Service client reports that there is no service at all.
bool mentionsMissingService(const QString &text)
{
    // Each marker is matched as a plain substring of the lower-cased text, so all markers are
    // written in lower case, and one hit is enough: a detail reading "Could not connect to D-Bus"
    // matches "d-bus".
    static const char *const markers[] = {"d-bus",
                                          "dbus",
                                          "autolaunch",
                                          "org.freedesktop.secrets",
                                          "/org/freedesktop/secrets/collection", // no default collection
                                          "serviceunknown",
                                          "service unknown",
                                          "was not provided by any",
                                          "no such secret collection",
                                          "could not connect",
                                          "no backend"};
    const QString lower = text.toLower();
    for (const char *m : markers)
        if (lower.contains(QLatin1String(m)))
            return true;
    return false;
}

// Builds the log message from the operation, key, numeric code and the library's detail, and picks
// the user text and the unavailability flag by code. No backend, not implemented and a refused
// (locked) keyring count as unavailable; a refusal by the user or a failed delete do not. Any
// other code counts as unavailable only when its detail names a missing service.
CredentialStoreError toError(const char *operation, const QString &key, QKeychain::Error code,
                             const QString &detail)
{
    const QString message = QStringLiteral("Keychain %1 of \"%2\" failed (error %3): %4")
                                .arg(QLatin1String(operation), key)
                                .arg(int(code))
                                .arg(detail);
    switch (code) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return {message, kUnavailableText, true};
    case QKeychain::AccessDenied:
        return {message, kLockedText, true};
    case QKeychain::AccessDeniedByUser:
        return {message, kDeniedText, false};
    case QKeychain::CouldNotDeleteEntry:
        return {message, kDeleteText, false};
    default:
        if (mentionsMissingService(detail))
            return {message, kUnavailableText, true};
        return {message, kOtherText, false};
    }
}

// Jobs are deleted later: their finished signal resumes us from inside the job's own event.
struct LaterDeleter
{
    void operator()(QObject *o) const { o->deleteLater(); }
};

template <typename Job> using JobPtr = std::unique_ptr<Job, LaterDeleter>;

template <typename Job> JobPtr<Job> makeJob(const QString &service, const QString &key)
{
    JobPtr<Job> job(new Job(service));
    // The unique_ptr owns the job, so the job must not delete itself once it has finished.
    job->setAutoDelete(false);
    // A secret never ends up in a plain file.
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// Starts the job from the event loop, after the signal connection exists, so a job that
// fails at once cannot finish unobserved.
QCoro::Task<> run(QKeychain::Job *job)
{
    // The job is the timer's context, so the start is dropped if the job is destroyed first; the
    // co_await below connects to finished before the event loop runs this lambda.
    QTimer::singleShot(0, job, [job] { job->start(); });
    co_await qCoro(job, &QKeychain::Job::finished);
}

} // namespace

KeychainCredentialStore::KeychainCredentialStore(QString service) : m_service(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainCredentialStore::read(const QString &key)
{
    // The key is copied before the first suspension, since the referenced string may no longer
    // exist when the coroutine resumes.
    const QString k = key;
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, k);
    co_await run(job.get());
    if (job->error() == QKeychain::NoError)
        co_return job->textData();
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    throw toError("read", k, job->error(), job->errorString());
}

QCoro::Task<> KeychainCredentialStore::write(const QString &key, const QString &value)
{
    const QString k = key;
    auto job = makeJob<QKeychain::WritePasswordJob>(m_service, k);
    job->setTextData(value);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError)
        throw toError("write", k, job->error(), job->errorString());
}

QCoro::Task<> KeychainCredentialStore::remove(const QString &key)
{
    const QString k = key;
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, k);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw toError("removal", k, job->error(), job->errorString());
}
