/*
 * Drives a second copy of the program as a child process. The constructor passes the application
 * folder, data source and password in environment variables and starts kv_live_client offscreen.
 * send() writes command lines to its standard input, and read() splits its standard output into
 * whole lines kept in m_lines. waitFor(), lines() and takeLines() all read first and then search
 * or remove from m_lines, so a line stays until some call takes it. waitUntil() polls a predicate
 * while processing events, which keeps this program's windows responsive during waits.
 */
#include "LiveClientProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <ctime>

namespace kv::testing {

LiveClientProcess::LiveClientProcess(const QString& application, const QString& dataSource,
                                     const QString& password)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KV_LIVE_APP"), application);
    environment.insert(QStringLiteral("KV_LIVE_START"), QStringLiteral(KV_START_DIR));
    environment.insert(QStringLiteral("KV_LIVE_SOURCE"), dataSource);
    environment.insert(QStringLiteral("KV_LIVE_PASSWORD"), password);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    m_process.setProcessEnvironment(environment);
    // Keeps standard error out of the lines that read() splits.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(QStringLiteral(KV_START_DIR "/kv_live_client"), {});
}

LiveClientProcess::~LiveClientProcess()
{
    // A process that never started, or that has already ended, has nothing to stop.
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Asks the client to quit and closes its input. If it has not finished within 10 s, it is
    // killed and given another 5 s.
    send(QStringLiteral("quit"));
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

void LiveClientProcess::send(const QString& command)
{
    m_process.write((command + u'\n').toUtf8());
    m_process.waitForBytesWritten(1000);
}

void LiveClientProcess::read()
{
    m_pending += m_process.readAllStandardOutput();
    // A partial last line stays in m_pending until its newline arrives.
    for (qsizetype end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n')) {
        m_lines << QString::fromUtf8(m_pending.left(end));
        m_pending.remove(0, end + 1);
    }
}

QString LiveClientProcess::waitFor(const QString& prefix, int ms)
{
    QString found;
    waitUntil(
        [&] {
            read();
            for (qsizetype i = 0; i < m_lines.size(); ++i) {
                if (m_lines[i].startsWith(prefix)) {
                    found = m_lines[i];
                    m_lines.removeAt(i);
                    return true;
                }
            }
            // Ends the wait early once the client has exited, in which case found stays empty.
            return m_process.state() == QProcess::NotRunning;
        },
        ms);
    return found;
}

QStringList LiveClientProcess::lines()
{
    read();
    return m_lines;
}

QStringList LiveClientProcess::linesStartingWith(const QString& prefix)
{
    QStringList found;
    for (const QString& line : lines()) {
        if (line.startsWith(prefix))
            found << line;
    }
    return found;
}

QStringList LiveClientProcess::takeLines(const QString& prefix)
{
    const QStringList found = linesStartingWith(prefix);
    m_lines.removeIf([&](const QString& line) { return line.startsWith(prefix); });
    return found;
}

qint64 LiveClientProcess::now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

bool LiveClientProcess::waitUntil(const std::function<bool()>& done, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

} // namespace kv::testing
