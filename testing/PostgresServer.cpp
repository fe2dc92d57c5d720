/*
 * Starts a private PostgreSQL cluster for one test program and runs SQL against it through psql.
 * shared() builds the single instance lazily, and initialize() does the work in order: it finds
 * the server binaries, makes a temporary folder, fills its data folder from a cached cluster or
 * from initdb, picks a free loopback port and starts the server with pg_ctl. Every server tool
 * goes through runTool, which switches to the postgres account when the program runs as root. psql
 * connects over TCP as the postgres role. m_running records whether the server is up, so that
 * stopImmediately, run from the destructor, knows whether to signal the postmaster.
 */
#include "PostgresServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace kv::testing {

namespace {

// Holds why shared() returned null and stays empty until that happens. As a function-local static
// it is built on first use, so it already exists when the initializer in shared() writes to it.
QString& reason()
{
    static QString text;
    return text;
}

/// The newest installed server's binaries: KV_POSTGRES_BINDIR, else /usr/lib/postgresql/N/bin.
QString findBinDir()
{
    // A given folder is used as it stands, with no fallback to the search below: without an initdb
    // in it the result is empty.
    const QString given = qEnvironmentVariable("KV_POSTGRES_BINDIR");
    if (!given.isEmpty())
        return QFile::exists(given + QStringLiteral("/initdb")) ? given : QString();
    QDir versions(QStringLiteral("/usr/lib/postgresql"));
    QStringList found = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Sorts version folders numerically, newest first: "16" comes before "9", which plain string
    // order would reverse. Names that are not numbers count as 0 and sort last.
    std::sort(found.begin(), found.end(),
              [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
    for (const QString& version : found) {
        const QString bin = versions.filePath(version + QStringLiteral("/bin"));
        if (QFile::exists(bin + QStringLiteral("/initdb")) &&
            QFile::exists(bin + QStringLiteral("/pg_ctl")))
            return bin;
    }
    // Empty tells initialize that no usable server is installed.
    return {};
}

/// A TCP port on the loopback interface that nobody listens on right now.
int freePort()
{
    // Binding to port 0 lets the kernel pick an unused port, and getsockname reads it back. Any
    // failure gives 0.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(s);
    return port;
}

// Gives uid_t(-1) when there is no postgres account, and copyCachedCluster passes that value on as
// the owner.
uid_t postgresUid()
{
    const passwd* user = ::getpwnam("postgres");
    return user ? user->pw_uid : uid_t(-1);
}

/// A real folder (no link) of owner that only its owner may enter, holding a cluster.
bool isPrivateFolder(const QString& path, uid_t owner)
{
    struct stat info;
    // lstat does not follow a symbolic link, so a link reports itself as a link and fails the
    // folder test.
    if (::lstat(path.toLocal8Bit().constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    // The mask checks that group and others have no permission bits: 0700 passes, 0750 fails.
    // PG_VERSION shows that initdb finished inside the folder.
    return info.st_uid == owner && (info.st_mode & 077) == 0 &&
           QFile::exists(path + QStringLiteral("/data/PG_VERSION"));
}

// Sets mode 0700 and hands the folder to owner with that user's group, so that it passes
// isPrivateFolder later. chown is skipped when owner is the effective user. An unknown uid gives
// false.
bool giveTo(const QString& path, uid_t owner)
{
    const QByteArray local = path.toLocal8Bit();
    if (::chmod(local.constData(), 0700) != 0)
        return false;
    const passwd* user = ::getpwuid(owner);
    return user && (owner == ::geteuid() || ::chown(local.constData(), owner, user->pw_gid) == 0);
}

/// True while the process exists and is not a zombie waiting for its parent.
bool isRunning(pid_t pid)
{
    // Signal 0 only checks that the process exists and may be signalled.
    if (::kill(pid, 0) != 0)
        return false;
    // Without a readable /proc entry the process is assumed to be running.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The process name sits in parentheses and may itself contain ')', so the last one is used.
    // The state letter follows after one space: "123 (postgres) Z ..." gives 'Z'.
    const qsizetype afterName = text.lastIndexOf(')');
    return afterName < 0 || text.mid(afterName + 2, 1) != "Z";
}

bool isSafeName(const QString& name)
{
    // Names go into SQL unquoted, so only identifier-shaped ones pass: "kv_test_1" does, while
    // "1db" and "a-b" do not.
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return safe.match(name).hasMatch();
}

} // namespace

// Runs at program exit when the static unique_ptr in shared() is destroyed.
PostgresServer::~PostgresServer()
{
    stopImmediately();
}

PostgresServer* PostgresServer::shared()
{
    // The initializer runs once. After a failure the pointer is reset, so every later call returns
    // null without trying again.
    static std::unique_ptr<PostgresServer> server = [] {
        std::unique_ptr<PostgresServer> created(new PostgresServer);
        QString error;
        if (!created->initialize(error)) {
            reason() = error;
            created.reset();
        }
        return created;
    }();
    return server.get();
}

QString PostgresServer::unavailableReason()
{
    return reason();
}

bool PostgresServer::isRequired()
{
    // Only the exact value "1" counts.
    return qEnvironmentVariable("KV_REQUIRE_POSTGRES") == u"1";
}

QString PostgresServer::connectionString(const QString& database) const
{
    // No password is needed because initdb set trust authentication.
    return QStringLiteral("postgresql://postgres@127.0.0.1:%1/%2").arg(m_port).arg(database);
}

bool PostgresServer::initialize(QString& error)
{
    m_binDir = findBinDir();
    if (m_binDir.isEmpty()) {
        error = QStringLiteral("no PostgreSQL server binaries (initdb, pg_ctl) installed");
        return false;
    }
    // QTemporaryDir replaces the X's with a unique suffix and removes the folder, cluster
    // included, when m_dir is destroyed.
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kv-pg-XXXXXX"));
    if (!m_dir->isValid()) {
        error = QStringLiteral("no temporary folder for the cluster");
        return false;
    }
    // initdb refuses to run as root: the cluster then belongs to the postgres user.
    m_asPostgresUser = ::geteuid() == 0;
    if (m_asPostgresUser) {
        const passwd* user = ::getpwnam("postgres");
        // chown returns nonzero on failure. The postgres account must own the folder, because
        // initdb, the socket and the log are written there under that account.
        if (!user || ::chown(m_dir->path().toLocal8Bit().constData(), user->pw_uid, user->pw_gid)) {
            error = QStringLiteral("running as root without a postgres user to own the cluster");
            return false;
        }
    }
    // Neither branch below needs this folder to exist beforehand: cp or initdb creates it.
    m_dataDir = m_dir->filePath(QStringLiteral("data"));
    // When no cached cluster can be copied, initdb runs directly into the data folder, and its
    // output becomes the error text.
    if (!copyCachedCluster()) {
        QString output;
        if (!runTool(QStringLiteral("initdb"), initdbArguments(m_dataDir), &output)) {
            error = QStringLiteral("initdb failed: ") + output;
            return false;
        }
    }
    // A port of 0 from a failed lookup is passed on to start unchanged.
    m_port = freePort();
    if (!start()) {
        error = QStringLiteral("the server did not start");
        return false;
    }
    return true;
}

// Trust authentication with a postgres superuser, UTF8 and the C.UTF-8 locale. -N skips initdb's
// sync to disk.
QStringList PostgresServer::initdbArguments(const QString& dataDir)
{
    // Small WAL files keep the cluster quick to copy.
    return QStringList{QStringLiteral("-D"), dataDir, QStringLiteral("-A"),
                       QStringLiteral("trust")} +
           QStringList{QStringLiteral("-U"),
                       QStringLiteral("postgres"),
                       QStringLiteral("-E"),
                       QStringLiteral("UTF8"),
                       QStringLiteral("--locale=C.UTF-8"),
                       QStringLiteral("-N"),
                       QStringLiteral("--wal-segsize=1")};
}

/// initdb takes most of a cluster's start, and every test process needs a cluster: one
/// initialized cluster is kept in the temporary folder and copied. The copy is used only
/// when the folder belongs to the user the cluster runs as and nobody else may enter it.
bool PostgresServer::copyCachedCluster()
{
    // The cache must belong to the account the server runs as: postgres under root, otherwise the
    // effective user.
    const uid_t owner = m_asPostgresUser ? postgresUid() : ::geteuid();
    // The name combines the effective uid with the folder above bin. For example, uid 1000 and
    // /usr/lib/postgresql/16/bin give kv-pg-initdb-1000-16, so caches of different versions never
    // mix.
    const QString cache =
        QDir::tempPath() + QStringLiteral("/kv-pg-initdb-%1-%2")
                               .arg(::geteuid())
                               .arg(QDir(m_binDir).absolutePath().section(u'/', -2, -2));
    // The cache is built under a pid-suffixed name and renamed into place only once complete, so
    // other test processes never copy a half-built cluster.
    if (!isPrivateFolder(cache, owner)) {
        const QString building = cache + QStringLiteral(".%1").arg(::getpid());
        // Clears leftovers from an earlier process that had the same pid.
        QDir(building).removeRecursively();
        if (!QDir().mkpath(building) || !giveTo(building, owner) ||
            !runTool(QStringLiteral("initdb"),
                     initdbArguments(building + QStringLiteral("/data")))) {
            QDir(building).removeRecursively();
            return false;
        }
        // The rename fails when another process's finished cache already stands there. This copy
        // is then dropped, and that cache is used instead.
        if (::rename(building.toLocal8Bit().constData(), cache.toLocal8Bit().constData()) != 0)
            QDir(building).removeRecursively();
        // Checks again whichever copy ended up in place.
        if (!isPrivateFolder(cache, owner))
            return false;
    }
    // cp -a keeps the modes, and under root the postgres ownership, of the cached files in the
    // copy.
    QProcess copy;
    copy.start(QStringLiteral("cp"),
               {QStringLiteral("-a"), cache + QStringLiteral("/data"), m_dataDir});
    return copy.waitForFinished(60000) && copy.exitStatus() == QProcess::NormalExit &&
           copy.exitCode() == 0;
}

bool PostgresServer::start()
{
    // Server settings passed through pg_ctl -o: TCP only on loopback, the Unix socket inside the
    // temporary folder, durability settings off for speed, and 60 connections at most.
    const QString options =
        QStringLiteral("-c listen_addresses=127.0.0.1 -p %1 -c unix_socket_directories=%2 "
                       "-c fsync=off -c full_page_writes=off -c synchronous_commit=off "
                       "-c max_connections=60")
            .arg(m_port)
            .arg(m_dir->path());
    // -w waits until the server accepts connections or 60 seconds pass (-t 60). The log goes to
    // server.log in the temporary folder.
    m_running = runTool(QStringLiteral("pg_ctl"),
                        {QStringLiteral("-D"), m_dataDir, QStringLiteral("-l"),
                         m_dir->filePath(QStringLiteral("server.log")), QStringLiteral("-w"),
                         QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("-o"), options,
                         QStringLiteral("start")});
    return m_running;
}

bool PostgresServer::stop()
{
    const bool stopped =
        runTool(QStringLiteral("pg_ctl"),
                {QStringLiteral("-D"), m_dataDir, QStringLiteral("-m"), QStringLiteral("fast"),
                 QStringLiteral("-w"), QStringLiteral("stop")});
    // The server counts as down only when pg_ctl confirms the stop.
    m_running = !stopped;
    return stopped;
}

/// Ends the server without help from Qt: this runs when the program exits.
void PostgresServer::stopImmediately()
{
    // Nothing to do when the server never started or stop() already ended it.
    if (!m_running || m_dataDir.isEmpty())
        return;
    QFile pidFile(m_dataDir + QStringLiteral("/postmaster.pid"));
    if (!pidFile.open(QIODevice::ReadOnly))
        return;
    // The first line of postmaster.pid holds the postmaster's pid.
    const pid_t pid = pid_t(pidFile.readLine().trimmed().toLongLong());
    pidFile.close();
    // SIGQUIT asks the postmaster for an immediate shutdown, without pg_ctl or QProcess.
    if (pid <= 0 || ::kill(pid, SIGQUIT) != 0)
        return;
    // Polls every 10 ms, 500 times at most, so about 5 seconds. The members, m_dir included, are
    // destroyed only after this returns, so the wait comes before the folder's removal.
    for (int i = 0; i < 500 && isRunning(pid); ++i)
        ::usleep(10000);
    // Cleared even when the wait ran out.
    m_running = false;
}

bool PostgresServer::createDatabase(const QString& name, const QString& templateName,
                                    QString* error)
{
    if (!isSafeName(name) || (!templateName.isEmpty() && !isSafeName(templateName))) {
        if (error)
            *error = QStringLiteral("unsafe database name");
        return false;
    }
    // For example, name kv_test_42_1 with template kv_system_template on version 16 gives "CREATE
    // DATABASE kv_test_42_1 TEMPLATE kv_system_template STRATEGY = FILE_COPY". The STRATEGY clause
    // exists from PostgreSQL 15 on.
    QString command = QStringLiteral("CREATE DATABASE %1").arg(name);
    if (!templateName.isEmpty())
        command += QStringLiteral(" TEMPLATE %1").arg(templateName);
    // Copying the files beats replaying them through the WAL for small databases.
    if (!templateName.isEmpty() && serverVersion() >= 15)
        command += QStringLiteral(" STRATEGY = FILE_COPY");
    return psql(command, error);
}

void PostgresServer::dropDatabase(const QString& name)
{
    // Unsafe names are ignored, and errors are discarded.
    if (isSafeName(name))
        psql(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
}

int PostgresServer::serverVersion() const
{
    // Takes the folder above bin. A non-numeric name gives 0, which leaves out the STRATEGY
    // clause.
    return QDir(m_binDir).absolutePath().section(u'/', -2, -2).toInt();
}

bool PostgresServer::psql(const QString& command, QString* error, const QString& database) const
{
    QProcess process;
    // Merging the channels puts psql's error messages into the text returned on failure.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // -X skips the user's psqlrc and -q silences notices. ON_ERROR_STOP turns an SQL error into a
    // nonzero exit code, which the check below relies on.
    process.start(m_binDir + QStringLiteral("/psql"),
                  {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                   QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"),
                   QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(m_port),
                   QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("-d"), database,
                   QStringLiteral("-c"), command});
    const bool ok = process.waitForFinished(60000) &&
                    process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    // The error text is filled only on failure.
    if (!ok && error)
        *error = QString::fromLocal8Bit(process.readAll());
    return ok;
}

bool PostgresServer::runTool(const QString& tool, const QStringList& arguments, QString* output,
                             int timeoutMs) const
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The tools start inside the temporary folder, which the account they run as owns.
    process.setWorkingDirectory(m_dir->path());
    const QString program = m_binDir + u'/' + tool;
    // Under root every tool runs as "runuser -u postgres -- program arguments".
    if (m_asPostgresUser)
        process.start(QStringLiteral("runuser"),
                      QStringList{QStringLiteral("-u"), QStringLiteral("postgres"),
                                  QStringLiteral("--"), program} +
                          arguments);
    else
        process.start(program, arguments);
    // A timeout, a crash and a nonzero exit code all give false.
    const bool ok = process.waitForFinished(timeoutMs) &&
                    process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    // The output is returned whether or not the tool succeeded.
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    return ok;
}

} // namespace kv::testing
