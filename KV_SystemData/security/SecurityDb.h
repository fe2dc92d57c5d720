#pragma once

#include <Variant.h>

#include <QString>

#include <initializer_list>
#include <memory>

namespace kv {

class IDataService;
class Recordset;

/// Database access shared by the security services: every value travels as a bound
/// parameter, never inside the statement text.
class SecurityDb
{
public:
    /// The published data service; raises when there is none.
    static std::shared_ptr<IDataService> service();
    /// Runs sql with values bound in order to its "?" markers; the caller closes the result.
    static std::shared_ptr<Recordset> query(const QString& sql,
                                            std::initializer_list<Variant> values);
    /// Runs sql and closes whatever it returns.
    static void execute(const QString& sql, std::initializer_list<Variant> values);
    /// True when sql returns at least one row.
    static bool hasRows(const QString& sql, std::initializer_list<Variant> values);

    /// A value as text concatenation sees it: missing, Empty and Null give "".
    static QString text(const Variant& value);
    /// True only for a value that converts to True; Null and Empty are false.
    static bool isTrue(const Variant& value);
    /// The system value "CurrentUserID" as a number; raises a type mismatch when unset.
    static Variant currentUserId();
    /// Raises a message meant for the user; the enclosing trap records it with its source.
    [[noreturn]] static void raiseUserError(const QString& description);
    /// Raises a system-critical error; the enclosing trap records it with its source.
    [[noreturn]] static void raiseError(const QString& description);
    /// A localised message text.
    static QString message(const QString& key);

    /// A transaction on the default data source for the length of a scope: rolled back
    /// on every way out unless committed. On SQLite it holds the write lock from its first
    /// change on, so the first statement should be the change that locks.
    class Transaction
    {
    public:
        Transaction();
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void commit();

    private:
        bool m_open = true;
    };

    /// Closes a result on every way out of a scope.
    class Closer
    {
    public:
        explicit Closer(std::shared_ptr<Recordset> rs);
        ~Closer();
        Closer(const Closer&) = delete;
        Closer& operator=(const Closer&) = delete;

    private:
        std::shared_ptr<Recordset> m_rs;
    };
};

} // namespace kv
