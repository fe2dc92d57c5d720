#pragma once

#include "kv_systemdata_export.h"

#include <QString>

namespace kv {

/// The data source login table: one row per item of the settings section
/// "CheckConnections/CheckConnection", in document order, with its login and password.
/// It is Empty until first loaded and process-wide.
///
/// Logins live in the per-user settings, section "System", under "%%%100." followed by
/// the scrambled name, scrambled themselves. Passwords live in the desktop keyring; a
/// scrambled password found under "%%%200." is moved there once. Without a keyring the
/// passwords are kept for this process only and nothing secret is written.
class KV_SYSTEMDATA_EXPORT DataSourceLogins
{
public:
    struct Row
    {
        QString name;
        QString login;
        QString password;
    };

    static bool isLoaded();
    /// True when the loaded metadata lists at least one data source to keep a login for.
    static bool anyListed();
    /// (Re)loads the table; an empty or missing settings section is an error and leaves
    /// the table Empty.
    static void Load();
    /// Stores every row; a login or name that cannot be scrambled stores nothing.
    static void Save();

    static int count();
    static const Row& row(int index);
    static void setLogin(int index, const QString& login);
    static void setPassword(int index, const QString& password);
    /// The first row named name, or nullptr.
    static const Row* find(const QString& name);

    /// True when no keyring answered, so passwords last only as long as this process.
    static bool passwordsAreSessionOnly();

    /// Empties the table and forgets the passwords kept for the session. For tests only.
    static void resetForTests();
};

} // namespace kv
