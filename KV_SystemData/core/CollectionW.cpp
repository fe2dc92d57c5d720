#include "CollectionW.h"

#include <Error.h>

#include <QRandomGenerator>
#include <QVarLengthArray>

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <utility>

namespace kv {

// One cache line for what a lookup compares (the hash and the folded key, short ones held
// inline), the next for what it returns.
struct alignas(64) CollectionW::Entry
{
    std::uint64_t hash = 0;
    QVarLengthArray<char16_t, 16> folded;
    Variant value;
    QString key;
};

namespace {

bool isAsciiSpace(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

/// Four UTF-16 units of a key read as one word; the units past the end read as 0.
std::uint64_t wordAt(const char16_t* units, qsizetype count)
{
    std::uint64_t word = 0;
    if (count >= 4) {
        std::memcpy(&word, units, sizeof word);
        return word;
    }
    for (qsizetype k = 0; k < count; ++k)
        word |= std::uint64_t(units[k]) << (16 * k);
    return word;
}

/// A hash of the folded key taken four units at a time, with a final mix so that the low
/// bits, which pick a slot, depend on every unit.
std::uint64_t hashOf(QStringView folded)
{
    const char16_t* units = folded.utf16();
    std::uint64_t hash = 0x9E3779B97F4A7C15ULL ^ std::uint64_t(folded.size());
    for (qsizetype i = 0; i < folded.size(); i += 4) {
        hash ^= wordAt(units + i, folded.size() - i);
        hash *= 0xff51afd7ed558ccdULL;
        hash ^= hash >> 29;
    }
    hash ^= hash >> 33;
    hash *= 0xc4ceb9fe1a85ec53ULL;
    hash ^= hash >> 33;
    return hash;
}

/// Four ASCII units upper-cased at once: each lane from 'a' to 'z' loses 0x20.
std::uint64_t upperAscii(std::uint64_t word)
{
    constexpr std::uint64_t lanes = 0x0001000100010001ULL;
    const std::uint64_t fromA = word + (0x80 - u'a') * lanes;
    const std::uint64_t pastZ = word + (0x80 - u'z' - 1) * lanes;
    const std::uint64_t lower = fromA & ~pastZ & (0x80 * lanes);
    return word - (lower >> 2);
}

/// Whether text may read as a number: the cheap first test of numeric text, true unless
/// its first character is plain ASCII that no number starts with.
bool mayBeNumeric(const QString& text)
{
    if (text.isEmpty())
        return false;
    const char16_t first = text.front().unicode();
    if (first >= 0x80 || isAsciiSpace(first))
        return true;
    return (first >= u'0' && first <= u'9') || first == u'-' || first == u'+' || first == u'.' ||
           first == u',';
}

/// A key trimmed and upper-cased; keys of plain ASCII, the common case, fold four units
/// at a time in a buffer on the stack, others through the full Unicode mapping.
class FoldedKey
{
public:
    explicit FoldedKey(const QString& key)
    {
        const char16_t* begin = QStringView(key).utf16();
        const char16_t* end = begin + key.size();
        while (begin != end && isAsciiSpace(*begin))
            ++begin;
        while (end != begin && isAsciiSpace(end[-1]))
            --end;
        const qsizetype size = end - begin;
        if (size <= InlineSize && foldAscii(begin, size)) {
            m_view = QStringView(m_buffer, size);
        } else {
            m_full = key.trimmed().toUpper();
            m_view = m_full;
        }
        m_hash = hashOf(m_view);
    }
    FoldedKey(const FoldedKey&) = delete;
    FoldedKey& operator=(const FoldedKey&) = delete;

    QStringView view() const { return m_view; }
    std::uint64_t hash() const { return m_hash; }

private:
    static constexpr qsizetype InlineSize = 64;

    /// Upper-cases the units into the buffer; false when one of them is not ASCII.
    bool foldAscii(const char16_t* units, qsizetype size)
    {
        std::uint64_t seen = 0;
        for (qsizetype i = 0; i < size; i += 4) {
            const std::uint64_t word = wordAt(units + i, size - i);
            seen |= word;
            const std::uint64_t upper = upperAscii(word);
            std::memcpy(m_buffer + i, &upper, sizeof upper);
        }
        return (seen & 0xFF80FF80FF80FF80ULL) == 0;
    }

    // Room for the last word written whole.
    char16_t m_buffer[InlineSize + 4];
    QString m_full;
    QStringView m_view;
    std::uint64_t m_hash = 0;
};

/// An array that never grows; a large one lies on huge pages where the system offers
/// them, so that the scattered reads of lookups do not each walk the page tables.
template <class T> class LargeArray
{
public:
    LargeArray() = default;
    explicit LargeArray(std::size_t size)
        : m_size(size)
    {
        const std::size_t bytes = size * sizeof(T);
        m_data = static_cast<T*>(::operator new(bytes, alignment()));
        if (bytes >= HugePage)
            madvise(m_data, bytes, MADV_HUGEPAGE);
        std::uninitialized_value_construct_n(m_data, size);
    }
    LargeArray(LargeArray&& other) noexcept
        : m_data(std::exchange(other.m_data, nullptr))
        , m_size(std::exchange(other.m_size, 0))
    {}
    LargeArray& operator=(LargeArray&& other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        return *this;
    }
    ~LargeArray()
    {
        if (!m_data)
            return;
        std::destroy_n(m_data, m_size);
        ::operator delete(m_data, alignment());
    }

    T& operator[](std::size_t i) const { return m_data[i]; }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

private:
    static constexpr std::size_t HugePage = std::size_t(2) << 20;
    std::align_val_t alignment() const
    {
        return std::align_val_t(
            m_size * sizeof(T) >= HugePage ? HugePage : std::max<std::size_t>(alignof(T), 64));
    }
    T* m_data = nullptr;
    std::size_t m_size = 0;
};

} // namespace

struct CollectionW::Private
{
    static constexpr std::uint32_t npos = std::numeric_limits<std::uint32_t>::max();

    // Entries live in chunks that never move, the first of 16 entries and each next one
    // twice as large: a small collection stays small, references to values stay valid,
    // and an entry is found from its number with a few bit operations.
    static constexpr unsigned FirstChunkBits = 4;
    std::vector<LargeArray<Entry>> chunks;
    std::uint32_t entryCount = 0;
    std::vector<std::uint32_t> freeEntries;

    // The entry numbers in the collection's order.
    std::vector<std::uint32_t> order;

    // Open addressing with linear probing over slots of eight bytes: the low half of the
    // hash (which also gives the home slot) and the entry number plus one, 0 marking a
    // free slot. A lookup reads one slot and then the entry it names.
    struct Slot
    {
        std::uint32_t tag = 0;
        std::uint32_t entry = 0;
    };
    LargeArray<Slot> table;
    std::size_t used = 0;
    ECollectionIndexType indexType = UnknownTypeIndex;

    Entry& entry(std::uint32_t number) const
    {
        const std::uint32_t group = (number >> FirstChunkBits) + 1;
        const unsigned chunk = unsigned(std::bit_width(group)) - 1;
        const std::uint32_t first =
            (std::uint32_t(1) << (chunk + FirstChunkBits)) - (std::uint32_t(1) << FirstChunkBits);
        return chunks[chunk][number - first];
    }

    Entry& at(std::size_t position) const { return entry(order[position]); }

    std::uint32_t newEntry()
    {
        if (!freeEntries.empty()) {
            const std::uint32_t number = freeEntries.back();
            freeEntries.pop_back();
            return number;
        }
        const std::uint32_t group = (entryCount >> FirstChunkBits) + 1;
        if (std::has_single_bit(group) && (entryCount & ((1u << FirstChunkBits) - 1)) == 0)
            chunks.emplace_back(std::size_t(group) << FirstChunkBits);
        return entryCount++;
    }

    void freeEntry(std::uint32_t number)
    {
        Entry& e = entry(number);
        e.value = Variant();
        e.key = QString();
        e.folded.clear();
        freeEntries.push_back(number);
    }

    std::size_t mask() const { return table.size() - 1; }

    std::uint32_t lookup(QStringView folded, std::uint64_t hash) const
    {
        if (table.empty())
            return npos;
        const auto tag = std::uint32_t(hash);
        for (std::size_t i = tag & mask(); table[i].entry; i = (i + 1) & mask()) {
            if (table[i].tag != tag)
                continue;
            const Entry& candidate = entry(table[i].entry - 1);
            if (candidate.hash == hash && candidate.folded.size() == folded.size() &&
                std::memcmp(candidate.folded.constData(), folded.utf16(),
                            std::size_t(folded.size()) * sizeof(char16_t)) == 0)
                return table[i].entry - 1;
        }
        return npos;
    }

    std::uint32_t lookup(const QString& key) const
    {
        const FoldedKey folded(key);
        return lookup(folded.view(), folded.hash());
    }

    void place(Slot slot)
    {
        std::size_t i = slot.tag & mask();
        while (table[i].entry)
            i = (i + 1) & mask();
        table[i] = slot;
    }

    void index(std::uint32_t number)
    {
        if ((used + 1) * 2 > table.size()) {
            LargeArray<Slot> old(std::max<std::size_t>(16, table.size() * 2));
            std::swap(old, table);
            for (std::size_t i = 0; i < old.size(); ++i) {
                if (old[i].entry)
                    place(old[i]);
            }
        }
        place(Slot{std::uint32_t(entry(number).hash), number + 1});
        ++used;
    }

    void unindex(std::uint32_t number)
    {
        std::size_t hole = std::uint32_t(entry(number).hash) & mask();
        while (table[hole].entry != number + 1)
            hole = (hole + 1) & mask();
        // Pull later entries of the probe run back so no lookup stops early at the hole.
        for (std::size_t j = (hole + 1) & mask(); table[j].entry; j = (j + 1) & mask()) {
            const std::size_t home = table[j].tag & mask();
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
        return position >= 1 && position <= std::ptrdiff_t(order.size()) ? position - 1 : -1;
    }

    /// The number of the entry a key or position names, or npos.
    std::uint32_t find(const Variant& index) const
    {
        // Text that cannot be a number is a key whatever the index type allows.
        if (index.isString() && indexType != IntegerTypeIndex) {
            const QString text = index.toString();
            if (indexType == StringTypeIndex || !mayBeNumeric(text))
                return lookup(text);
        }
        if (isPosition(index)) {
            const std::ptrdiff_t at = position(index);
            return at < 0 ? npos : order[std::size_t(at)];
        }
        if (indexType == IntegerTypeIndex)
            throw Error(ErrorNumber::SystemError, QStringLiteral("Unknown error!"),
                        QStringLiteral("CollectioW::Exist"));
        if (index.isNull() || index.isMissing() || index.isObject() || index.isArray() ||
            index.isRecord())
            return npos;
        return lookup(index.toString());
    }

    std::size_t positionOf(std::uint32_t number) const
    {
        return std::size_t(std::find(order.begin(), order.end(), number) - order.begin());
    }

    std::uint32_t existing(const Variant& index) const
    {
        const std::uint32_t number = find(index);
        if (number == npos)
            throw notExist(index);
        return number;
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
            if (lookup(key) == npos)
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
            return positionOf(existing(before));
        if (hasAfter)
            return positionOf(existing(after)) + 1;
        return order.size();
    }

    void erase(std::size_t at)
    {
        const std::uint32_t number = order[at];
        unindex(number);
        order.erase(order.begin() + std::ptrdiff_t(at));
        freeEntry(number);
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
    const FoldedKey folded(keyText);
    if (d->lookup(folded.view(), folded.hash()) != Private::npos)
        throw Error(ErrorNumber::SystemError, QStringLiteral("Item with key <") + keyText +
                                                  QStringLiteral("> already exist."));
    const std::uint32_t number = d->newEntry();
    Entry& entry = d->entry(number);
    entry.hash = folded.hash();
    entry.folded.append(folded.view().utf16(), folded.view().size());
    entry.value = item;
    entry.key = keyText;
    d->index(number);
    d->order.insert(d->order.begin() + std::ptrdiff_t(at), number);
}

void CollectionW::Remove(const Variant& index)
{
    d->erase(d->positionOf(d->existing(index)));
}

int CollectionW::Count() const
{
    return int(d->order.size());
}

Variant CollectionW::Item(const Variant& index) const
{
    return d->entry(d->existing(index)).value;
}

void CollectionW::setItem(const Variant& index, const Variant& value)
{
    if (index.isNumeric() && !index.isString())
        throw Error::typeMismatch();
    d->entry(d->existing(index)).value = value;
}

bool CollectionW::Exist(const Variant& key) const
{
    return d->find(key) != Private::npos;
}

void CollectionW::Move(const Variant& index, const Variant& before, const Variant& after)
{
    const Entry& entry = d->entry(d->existing(index));
    const QString key = entry.key;
    const Variant value = entry.value;
    Remove(index);
    Add(value, key, before, after);
}

void CollectionW::Clear()
{
    d->chunks.clear();
    d->entryCount = 0;
    d->freeEntries.clear();
    d->order.clear();
    d->table = {};
    d->used = 0;
}

QStringList CollectionW::Keys() const
{
    QStringList keys;
    keys.reserve(qsizetype(d->order.size()));
    for (const std::uint32_t number : d->order)
        keys.append(d->entry(number).key);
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
    return d->at(std::size_t(position - 1)).key;
}

CollectionW::const_iterator CollectionW::begin() const
{
    return const_iterator(this, 0);
}

CollectionW::const_iterator CollectionW::end() const
{
    return const_iterator(this, d->order.size());
}

const Variant& CollectionW::const_iterator::operator*() const
{
    return m_collection->d->at(m_position).value;
}

} // namespace kv
