#include "CollectionW.h"

#include <Error.h>

#include <QRandomGenerator>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

namespace kv {

// The folded key (short ones held inline) and the value first: a lookup by key reads
// little beyond them.
struct CollectionW::Entry
{
    QVarLengthArray<char16_t, 16> folded;
    Variant value;
    QString key;
    std::size_t hash = 0;
};

namespace {

std::size_t hashOf(QStringView folded)
{
    return std::hash<std::u16string_view>()(
        std::u16string_view(folded.utf16(), std::size_t(folded.size())));
}

bool isAsciiSpace(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

/// A key trimmed and upper-cased; keys of plain ASCII letters, digits and signs, the common
/// case, fold in a buffer on the stack, others through the full Unicode mapping.
class FoldedKey
{
public:
    explicit FoldedKey(const QString& key)
    {
        QStringView view(key);
        while (!view.isEmpty() && isAsciiSpace(view.front().unicode()))
            view = view.sliced(1);
        while (!view.isEmpty() && isAsciiSpace(view.back().unicode()))
            view.chop(1);
        m_buffer.resize(view.size());
        for (qsizetype i = 0; i < view.size(); ++i) {
            const char16_t c = view[i].unicode();
            if (c >= 0x80) {
                m_full = key.trimmed().toUpper();
                m_view = m_full;
                return;
            }
            m_buffer[i] = c >= u'a' && c <= u'z' ? char16_t(c - (u'a' - u'A')) : c;
        }
        m_view = QStringView(m_buffer.constData(), m_buffer.size());
    }
    FoldedKey(const FoldedKey&) = delete;
    FoldedKey& operator=(const FoldedKey&) = delete;

    QStringView view() const { return m_view; }

private:
    QVarLengthArray<char16_t, 64> m_buffer;
    QString m_full;
    QStringView m_view;
};

} // namespace

struct CollectionW::Private
{
    std::vector<std::unique_ptr<Entry>> entries;
    // Open addressing with linear probing: a lookup touches one slot and the entry it names.
    struct Slot
    {
        std::size_t hash = 0;
        Entry* entry = nullptr;
    };
    std::vector<Slot> table;
    std::size_t used = 0;
    ECollectionIndexType indexType = UnknownTypeIndex;

    static QString normalized(const QString& key) { return FoldedKey(key).view().toString(); }

    static QStringView foldedOf(const Entry& entry)
    {
        return QStringView(entry.folded.constData(), entry.folded.size());
    }

    std::size_t mask() const { return table.size() - 1; }

    Entry* lookup(QStringView folded) const
    {
        if (table.empty())
            return nullptr;
        const std::size_t hash = hashOf(folded);
        for (std::size_t i = hash & mask(); table[i].entry; i = (i + 1) & mask()) {
            if (table[i].hash == hash && foldedOf(*table[i].entry) == folded)
                return table[i].entry;
        }
        return nullptr;
    }

    Entry* lookup(const QString& key) const
    {
        const FoldedKey folded(key);
        return lookup(folded.view());
    }

    void place(Entry* entry)
    {
        std::size_t i = entry->hash & mask();
        while (table[i].entry)
            i = (i + 1) & mask();
        table[i] = Slot{entry->hash, entry};
    }

    void index(Entry* entry)
    {
        if ((used + 1) * 2 > table.size()) {
            std::vector<Slot> old(std::max<std::size_t>(16, table.size() * 2));
            old.swap(table);
            for (const Slot& slot : old) {
                if (slot.entry)
                    place(slot.entry);
            }
        }
        place(entry);
        ++used;
    }

    void unindex(const Entry* entry)
    {
        std::size_t hole = entry->hash & mask();
        while (table[hole].entry != entry)
            hole = (hole + 1) & mask();
        // Pull later entries of the probe run back so no lookup stops early at the hole.
        for (std::size_t j = (hole + 1) & mask(); table[j].entry; j = (j + 1) & mask()) {
            const std::size_t home = table[j].hash & mask();
            const bool homeInGap =
                hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
            if (homeInGap)
                continue;
            table[hole] = table[j];
            hole = j;
        }
        table[hole] = Slot{};
        --used;
    }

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
        return lookup(index.toString());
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
            if (!lookup(key))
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
        unindex(entries[at].get());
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
    const QStringView folded(normalized);
    if (d->lookup(QStringView(normalized)))
        throw Error(ErrorNumber::SystemError, QStringLiteral("Item with key <") + keyText +
                                                  QStringLiteral("> already exist."));
    auto entry = std::make_unique<Entry>(
        Entry{{folded.utf16(), folded.utf16() + folded.size()}, item, keyText, hashOf(normalized)});
    d->index(entry.get());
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
    d->table.clear();
    d->used = 0;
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
