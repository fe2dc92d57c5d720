/*
 * Stores data-source passwords in the desktop keyring through QtKeychain, running each
 * asynchronous job to its end in a local event loop with a timeout. A process-wide Availability
 * flag starts Unknown and is set by every job outcome; once it is Missing, read and write return
 * at once without touching the keyring, and isAvailable probes with a read only while it is
 * Unknown.
 */
#include "DataSourceKeyring.h"

#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace kv {

namespace {

Q_LOGGING_CATEGORY(keyringLog, "kv.keyring")

/// A keyring that does not answer within this time counts as missing.
constexpr int AnswerTimeoutMs = 10000;

enum class Availability { Unknown, Available, Missing };

Availability& availability()
{
    static Availability state = Availability::Unknown;
    return state;
}

QString serviceOf(const QString& application)
{
    return QStringLiteral("KV_Application/") + application;
}

/// Runs the job to its end; false when it never ended.
bool runToEnd(QKeychain::Job& job)
{
    // The jobs live on the caller's stack, so they must not delete themselves, and with the
    // insecure fallback off nothing is written outside the keyring.
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(AnswerTimeoutMs, &loop, &QEventLoop::quit);
    job.start();
    // A job that already finished inside start() has set finished, so the loop is skipped;
    // otherwise user input is held back while waiting, at most 10 seconds.
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return finished;
}

/// Whether the job's outcome shows a working keyring, noting it for later calls.
bool noteAnswer(const QKeychain::Job& job, bool finished)
{
    // EntryNotFound still proves that a keyring answered, so a missing entry counts as a working
    // keyring.
    const bool answered =
        finished && (job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound);
    if (!answered) {
        qCWarning(keyringLog) << "no keyring:"
                              << (finished ? job.errorString() : QStringLiteral("no answer"));
        availability() = Availability::Missing;
        return false;
    }
    availability() = Availability::Available;
    return true;
}

} // namespace

std::optional<QString> DataSourceKeyring::read(const QString& application,
                                               const QString& dataSource)
{
    if (availability() == Availability::Missing)
        return std::nullopt;
    QKeychain::ReadPasswordJob job(serviceOf(application));
    job.setKey(dataSource);
    const bool finished = runToEnd(job);
    if (!noteAnswer(job, finished))
        return std::nullopt;
    // An answered read without an entry gives an empty string, which callers tell apart from
    // nullopt.
    return job.error() == QKeychain::NoError ? job.textData() : QString();
}

bool DataSourceKeyring::write(const QString& application, const QString& dataSource,
                              const QString& password)
{
    if (availability() == Availability::Missing)
        return false;
    if (password.isEmpty()) {
        QKeychain::DeletePasswordJob job(serviceOf(application));
        job.setKey(dataSource);
        return noteAnswer(job, runToEnd(job));
    }
    QKeychain::WritePasswordJob job(serviceOf(application));
    job.setKey(dataSource);
    job.setTextData(password);
    return noteAnswer(job, runToEnd(job));
}

bool DataSourceKeyring::isAvailable(const QString& application)
{
    if (availability() == Availability::Unknown)
        read(application, QStringLiteral("(probe)"));
    return availability() == Availability::Available;
}

void DataSourceKeyring::resetForTests()
{
    availability() = Availability::Unknown;
}

} // namespace kv
