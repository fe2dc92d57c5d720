#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

namespace kv::testing {

/// A second copy of the program (kv_live_client) on the demo application: commands go to
/// its standard input, its lines come back from its standard output.
class LiveClientProcess
{
public:
    /// Starts the program on the application folder and data source; the first login
    /// sets password when the administrator has none yet.
    LiveClientProcess(const QString& application, const QString& dataSource,
                      const QString& password);
    ~LiveClientProcess();

    /// Sends a command line.
    void send(const QString& command);
    /// Waits (processing events) for the first unread line starting with prefix and
    /// returns it, or "" after ms. Lines before it stay unread.
    QString waitFor(const QString& prefix, int ms = 30000);
    /// Every line read so far.
    QStringList lines();
    /// Lines starting with prefix read so far.
    QStringList linesStartingWith(const QString& prefix);
    /// The same, taken out of the lines read.
    QStringList takeLines(const QString& prefix);

    /// The monotonic clock of the machine in nanoseconds, as the client prints it.
    static qint64 now();
    /// Processes events until done() or ms have passed; returns done().
    static bool waitUntil(const std::function<bool()>& done, int ms = 10000);

private:
    void read();

    QProcess m_process;
    QByteArray m_pending;
    QStringList m_lines;
};

} // namespace kv::testing
