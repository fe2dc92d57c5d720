/*
 * Sets a user's password for the command-line tool. askPassword gets the new password and its
 * repetition. setPassword then finds the user through a data service on the given data source,
 * checks the pair against the minimum length and stores it. The password comes from
 * KV_ADMIN_PASSWORD, else from the first line of piped input, else it is typed twice on a terminal
 * with echo off. In the first two cases both fields hold the same text. Any kv::Error on the way
 * prints its description and gives exit status 1.
 */
#include "SetPassword.h"

#include <ConnectionString.h>
#include <DataService.h>
#include <Error.h>
#include <UserPassword.h>

#include <QFile>

#include <cstdio>
#include <optional>

#include <termios.h>
#include <unistd.h>

namespace kvdb {

namespace {

/// Turns the terminal's echo off for its lifetime.
class NoEcho
{
public:
    // When standard input is not a terminal, tcgetattr fails and nothing is changed or restored.
    // TCSAFLUSH also discards input typed before the switch.
    NoEcho()
    {
        m_active = tcgetattr(STDIN_FILENO, &m_saved) == 0;
        if (!m_active)
            return;
        termios quiet = m_saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    ~NoEcho()
    {
        if (m_active)
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
    }
    NoEcho(const NoEcho&) = delete;
    NoEcho& operator=(const NoEcho&) = delete;

private:
    termios m_saved{};
    bool m_active = false;
};

std::optional<QString> readLine(QTextStream& in)
{
    QString line;
    if (!in.readLineInto(&line))
        return std::nullopt;
    return line;
}

struct TypedPassword
{
    QString password;
    QString repeated;
};

std::optional<TypedPassword> askPassword(QTextStream& err)
{
    const QString fromEnvironment = qEnvironmentVariable("KV_ADMIN_PASSWORD");
    if (!fromEnvironment.isEmpty())
        return TypedPassword{fromEnvironment, fromEnvironment};
    QTextStream in(stdin);
    if (!isatty(STDIN_FILENO)) {
        const std::optional<QString> line = readLine(in);
        if (!line)
            return std::nullopt;
        return TypedPassword{*line, *line};
    }
    // The guard lives until return, so echo is back on once the caller prints anything.
    NoEcho noEcho;
    err << "New password: " << Qt::flush;
    const std::optional<QString> first = readLine(in);
    err << "\nRepeat the password: " << Qt::flush;
    const std::optional<QString> second = readLine(in);
    // The newline stands in for the Enter key that the unechoed terminal did not show.
    err << '\n' << Qt::flush;
    if (!first || !second)
        return std::nullopt;
    return TypedPassword{*first, *second};
}

} // namespace

int setPassword(const QString& dataSource, const QString& login, QTextStream& out, QTextStream& err)
{
    const std::optional<TypedPassword> typed = askPassword(err);
    if (!typed) {
        err << "kv-db: no password: set KV_ADMIN_PASSWORD or type it on standard input.\n";
        return 1;
    }
    try {
        kv::DataService service;
        service.setConnectionString(QString(), dataSource);
        const kv::Variant userID = kv::UserPassword::UserID(service, login);
        if (userID.isNull()) {
            err << "kv-db: there is no user " << login << ".\n";
            return 1;
        }
        kv::UserPassword::CheckNewPassword(typed->password, typed->repeated,
                                           kv::UserPassword::MinPasswordLength(service));
        kv::UserPassword::Store(service, userID, typed->password);
    } catch (const kv::Error& e) {
        err << "kv-db: " << e.description() << '\n';
        return 1;
    }
    out << "kv-db: the password of " << login << " is set; it must be changed at the next login.\n";
    return 0;
}

} // namespace kvdb
