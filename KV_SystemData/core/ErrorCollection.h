#pragma once

#include "CollectionW.h"
#include "TErrorDescription.h"

#include <Variant.h>

#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace kv::detail {

/// A value as text for messages: missing and Null give empty text, values without a text
/// form their type name. Never raises.
QString textOf(const Variant& value);

/// The process-wide chain of error records, the last saved error and the backup.
class ErrorCollection
{
public:
    /// Looks a system string up without recording anything; empty when it fails.
    using StringLookup = std::function<QString(const QString&)>;

    explicit ErrorCollection(StringLookup lookup);
    ~ErrorCollection();

    /// Adds a record (description and source may be missing) and returns it as added.
    TErrorDescription add(const Variant& description, const Variant& source,
                          TErrorSignificance significance, bool isDBConnectionError);
    /// Translates description and keeps it as the last error.
    void saveLastError(const QString& description, const QString& source);
    /// Appends records kept from an earlier chain, as they stand.
    void takeBack(const QList<TErrorDescription>& records);

    int count() const;
    QList<TErrorDescription> records() const;
    /// "D: " first description, "D:  " for each changed one, "S:  " per record, CR LF.
    QString chainText() const;
    void clear();
    void backUp();
    /// Raises when there is no backup.
    void restore();

    bool translates() const { return m_translate; }
    void setTranslates(bool on) { m_translate = on; }

    struct Translation
    {
        QString description;
        TErrorSignificance significance;
    };
    /// The user message a database error text is mapped to, when the switch is on.
    Translation translate(const QString& description, TErrorSignificance significance) const;

    /// True for texts that mean the installation itself is broken.
    static bool isSystemUnavailable(const QString& description);

private:
    struct LastError
    {
        QString description;
        QString source;
        TErrorSignificance significance = SystemCritical;
    };

    void append(const TErrorDescription& record);
    QString systemUnavailableText() const;

    StringLookup m_lookup;
    CollectionW m_records;
    std::unique_ptr<CollectionW> m_backup;
    LastError m_lastError;
    bool m_translate = false;
};

} // namespace kv::detail
