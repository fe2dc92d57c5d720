/*
 * Keeps the process-wide data-source login table: Load builds one Row per CheckConnection name
 * from the per-user settings and the keyring, the accessors edit rows in place, and Save writes
 * logins back to the settings and passwords to the keyring. Setting keys are a prefix followed by
 * the scrambled name. Passwords the keyring does not take stay in sessionPasswords, so a later
 * Load in this process still finds them. Until a Load completes, rows() is an empty list.
 */
#include "DataSourceLogins.h"

#include "Common.h"
#include "DataSourceKeyring.h"
#include "DataSourceScramble.h"
#include "MetaData.h"
#include "MetaDataStore.h"
#include "MetaDataXml.h"

#include <UserSettings.h>

#include <QHash>
#include <QList>

#include <optional>

namespace kv {

namespace {

const QString Section = QStringLiteral("System");
const QString LoginPrefix = QStringLiteral("%%%100.");
const QString PasswordPrefix = QStringLiteral("%%%200.");

struct State
{
    // nullopt means never loaded, or a Load that did not complete; an empty list is a loaded table
    // with no rows.
    std::optional<QList<DataSourceLogins::Row>> rows;
    /// Passwords entered while no keyring runs, by data source name.
    QHash<QString, QString> sessionPasswords;
};

State& state()
{
    static State s;
    return s;
}

QString application()
{
    return Common::SystemValue(QStringLiteral("ApplicationTitle"));
}

QList<DataSourceLogins::Row>& rows()
{
    static QList<DataSourceLogins::Row> none;
    // Callers before a completed Load share this empty list, so count() is 0 and find() returns
    // nullptr.
    return state().rows ? *state().rows : none;
}

/// The password of a data source: kept for the session, else from the keyring, else an
/// old scrambled settings value, which moves into the keyring when one runs.
QString loadPassword(const QString& name, const QString& scrambledName)
{
    if (const auto kept = state().sessionPasswords.find(name);
        kept != state().sessionPasswords.end())
        return kept.value();
    const QString app = application();
    const std::optional<QString> stored = DataSourceKeyring::read(app, name);
    const QString legacy = UserSettings::get(app, Section, PasswordPrefix + scrambledName);
    if (legacy.isEmpty())
        return stored.value_or(QString());
    const QString old = DataSourceScramble::unscramble(legacy);
    // Without a keyring the old value stays where it is: removing it would lose it.
    if (!stored)
        return old;
    // An existing keyring entry wins over the old settings value, which is then only removed.
    if (!stored->isEmpty()) {
        UserSettings::remove(app, Section, PasswordPrefix + scrambledName);
        return *stored;
    }
    // The old value leaves the settings only after the keyring took it, so a failed write keeps it
    // for the next Load.
    if (DataSourceKeyring::write(app, name, old))
        UserSettings::remove(app, Section, PasswordPrefix + scrambledName);
    return old;
}

} // namespace

bool DataSourceLogins::isLoaded()
{
    return state().rows.has_value();
}

bool DataSourceLogins::anyListed()
{
    return !detail::MetaDataXml::select(*detail::MetaDataStore::instance().document,
                                        u"/MetaStorage/Settings/CheckConnections/CheckConnection")
                .empty();
}

void DataSourceLogins::Load()
{
    // Reset first, so a Load that throws leaves the table unloaded rather than holding stale rows.
    state().rows.reset();
    const auto metaData = Common::SystemReferenceAs<MetaData>(QStringLiteral("MetaData"));
    const QStringList names =
        metaData->GetSettingsNameArray(QStringLiteral("CheckConnections/CheckConnection"));
    const QString app = application();
    QList<Row> loaded;
    for (const QString& name : names) {
        const QString scrambledName = DataSourceScramble::scramble(name);
        const QString login = DataSourceScramble::unscramble(
            UserSettings::get(app, Section, LoginPrefix + scrambledName));
        loaded.append({name, login, loadPassword(name, scrambledName)});
    }
    state().rows = std::move(loaded);
}

void DataSourceLogins::Save()
{
    // Every name and login is scrambled before anything is written, so a character that scramble
    // refuses throws before any setting changes.
    const QList<Row>& table = rows();
    QStringList names;
    QStringList logins;
    for (const Row& r : table) {
        names.append(DataSourceScramble::scramble(r.name));
        logins.append(DataSourceScramble::scramble(r.login));
    }
    const QString app = application();
    for (qsizetype i = 0; i < table.size(); ++i) {
        UserSettings::save(app, Section, LoginPrefix + names[i], logins[i]);
        // An empty password removes the keyring entry. When the keyring takes the write, the
        // session copy is dropped so the keyring answers next time; when it fails, the password is
        // kept for the session so loadPassword still returns it.
        if (DataSourceKeyring::write(app, table[i].name, table[i].password))
            state().sessionPasswords.remove(table[i].name);
        else
            state().sessionPasswords.insert(table[i].name, table[i].password);
    }
}

int DataSourceLogins::count()
{
    return int(rows().size());
}

const DataSourceLogins::Row& DataSourceLogins::row(int index)
{
    return rows().at(index);
}

void DataSourceLogins::setLogin(int index, const QString& login)
{
    rows()[index].login = login;
}

void DataSourceLogins::setPassword(int index, const QString& password)
{
    rows()[index].password = password;
}

const DataSourceLogins::Row* DataSourceLogins::find(const QString& name)
{
    for (const Row& r : rows()) {
        if (r.name == name)
            return &r;
    }
    return nullptr;
}

bool DataSourceLogins::passwordsAreSessionOnly()
{
    return !DataSourceKeyring::isAvailable(application());
}

void DataSourceLogins::resetForTests()
{
    state().rows.reset();
    state().sessionPasswords.clear();
    DataSourceKeyring::resetForTests();
}

} // namespace kv
