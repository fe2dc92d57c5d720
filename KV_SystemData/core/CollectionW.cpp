#include "CollectionW.h"

#include <Error.h>

#include <QHash>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kv {

struct CollectionW::Entry
{
    QString key;
    Variant value;
};

struct CollectionW::Private
{
    std::vector<std::unique_ptr<Entry>> entries;
    QHash<QString, Entry*> byKey;
    ECollectionIndexType indexType = UnknownTypeIndex;

    static QString normalized(const QString& key) { return key.trimmed().toUpper(); }

    bool isPosition(const Variant& index) const
    {
        return indexType != StringTypeIndex && index.isNumeric();
    }

    /// 0-based position for a numeric index, or -1 when it lies outside the items.
    std::ptrdiff_t position(const Variant& index) const
    {
        const double value = index.toDouble();
        if (!(value > 0.0 && value < double(std::numeric_limits<std::int32_t>::max())))
            return -1;
        const auto position = std::ptrdiff_t(index.toLong());
        return position >= 1 && position <= std::ptrdiff_t(entries.size()) ? position - 1 : -1;
    }

    /// The entry a key or position names, or null.
    Entry* find(const Variant& index) const
    {
        if (isPosition(index)) {
            const std::ptrdiff_t at = position(index);
            return at < 0 ? nullptr : entries[std::size_t(at)].get();
        }
        if (indexType == IntegerTypeIndex)
            throw Error(ErrorNumber::SystemError, QStringLiteral("Unknown error!"),
                        QStringLiteral("CollectioW::Exist"));
        if (index.isNull() || index.isMissing() || index.isObject() || index.isArray() ||
            index.isRecord())
            return nullptr;
        return byKey.value(normalized(index.toString()), nullptr);
    }

    std::size_t positionOf(const Entry* entry) const
    {
        const auto it = std::find_if(entries.begin(), entries.end(),
                                     [entry](const auto& e) { return e.get() == entry; });
        return std::size_t(it - entries.begin());
    }

    Entry& existing(const Variant& index) const
    {
        Entry* entry = find(index);
        if (!entry)
            throw notExist(index);
        return *entry;
    }

    static QString text(const Variant& value)
    {
        if (value.isNull())
            return QStringLiteral("Null");
        if (value.isObject() || value.isArray() || value.isRecord() || value.isMissing())
            return value.typeName();
        return value.toString();
    }

    static Error notExist(const Variant& index)
    {
        return Error(ErrorNumber::SystemError, QStringLiteral("Item with key or index<") +
                                                   text(index) + QStringLiteral("> not exist."));
    }

    QString generatedKey() const
    {
        // Random keys may repeat; draw again rather than fail the Add.
        for (;;) {
            const float number = float(QRandomGenerator::global()->generateDouble() * 10000.0);
            const QString key = QStringLiteral("key") + Variant(number).toString();
            if (!byKey.contains(normalized(key)))
                return key;
        }
    }

    /// Where an item goes: before or after the item named, else at the end.
    std::size_t insertionPoint(const Variant& before, const Variant& after) const
    {
        const bool hasBefore = !before.isMissing();
        const bool hasAfter = !after.isMissing();
        if (hasBefore && hasAfter)
            throw Error(ErrorNumber::InvalidProcedureCall,
                        QStringLiteral("Invalid procedure call or argument"));
        if (hasBefore)
            return positionOf(&existing(before));
        if (hasAfter)
            return positionOf(&existing(after)) + 1;
        return entries.size();
    }

    void erase(std::size_t at)
    {
        byKey.remove(normalized(entries[at]->key));
        entries.erase(entries.begin() + std::ptrdiff_t(at));
    }
};

CollectionW::CollectionW(QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{}

CollectionW::~CollectionW() = default;

void CollectionW::Add(const Variant& item, const Variant& key, const Variant& before,
                      const Variant& after)
{
    const QString keyText = key.isMissing() ? d->generatedKey() : Private::text(key);
    if (Exist(keyText))
        throw Error(ErrorNumber::SystemError, QStringLiteral("Item with key <") + keyText +
                                                  QStringLiteral("> already exist."));
    const std::size_t at = d->insertionPoint(before, after);
    // Exist reads numeric text as a position; the key itself must still be unique.
    const QString normalized = Private::normalized(keyText);
    if (d->byKey.contains(normalized))
        throw Error(ErrorNumber::SystemError, QStringLiteral("Item with key <") + keyText +
                                                  QStringLiteral("> already exist."));
    auto entry = std::make_unique<Entry>(Entry{keyText, item});
    d->byKey.insert(normalized, entry.get());
    d->entries.insert(d->entries.begin() + std::ptrdiff_t(at), std::move(entry));
}

void CollectionW::Remove(const Variant& index)
{
    d->erase(d->positionOf(&d->existing(index)));
}

int CollectionW::Count() const
{
    return int(d->entries.size());
}

Variant CollectionW::Item(const Variant& index) const
{
    return d->existing(index).value;
}

void CollectionW::setItem(const Variant& index, const Variant& value)
{
    if (index.isNumeric() && !index.isString())
        throw Error::typeMismatch();
    d->existing(index).value = value;
}

bool CollectionW::Exist(const Variant& key) const
{
    return d->find(key) != nullptr;
}

void CollectionW::Move(const Variant& index, const Variant& before, const Variant& after)
{
    const Entry& entry = d->existing(index);
    const QString key = entry.key;
    const Variant value = entry.value;
    Remove(index);
    Add(value, key, before, after);
}

void CollectionW::Clear()
{
    d->entries.clear();
    d->byKey.clear();
}

QStringList CollectionW::Keys() const
{
    QStringList keys;
    keys.reserve(qsizetype(d->entries.size()));
    for (const auto& entry : d->entries)
        keys.append(entry->key);
    return keys;
}

QList<Variant> CollectionW::Values() const
{
    return QList<Variant>(begin(), end());
}

ECollectionIndexType CollectionW::IndexType() const
{
    return d->indexType;
}

void CollectionW::setIndexType(ECollectionIndexType indexType)
{
    d->indexType = indexType;
}

QString CollectionW::keyAt(int position) const
{
    if (position < 1 || position > Count())
        throw Private::notExist(Variant(std::int32_t(position)));
    return d->entries[std::size_t(position - 1)]->key;
}

CollectionW::const_iterator CollectionW::begin() const
{
    return const_iterator(this, 0);
}

CollectionW::const_iterator CollectionW::end() const
{
    return const_iterator(this, d->entries.size());
}

const Variant& CollectionW::const_iterator::operator*() const
{
    return m_collection->d->entries[m_position]->value;
}

} // namespace kv
