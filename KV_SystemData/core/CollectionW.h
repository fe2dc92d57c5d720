#pragma once

#include "kv_systemdata_export.h"

#include <Variant.h>

#include <QObject>
#include <QStringList>

#include <memory>
#include <vector>

namespace kv {

/// How a numeric argument of a CollectionW member is understood.
enum ECollectionIndexType {
    /// A numeric argument is a position.
    UnknownTypeIndex = 0,
    /// Numeric arguments are positions; a non-numeric one is an error in Exist.
    IntegerTypeIndex = 1,
    /// Every argument is a key, also one that looks like a number.
    StringTypeIndex = 2
};

/// The system's keyed list: values in order under unique keys that compare trimmed and
/// without regard to case, read by key or 1-based position.
///
/// Lookups by key and by position take constant time; Add with Before/After, Remove and
/// Move shift the items behind the place. Errors are kv::Error number 10 with an empty
/// source: "Item with key <K> already exist." and "Item with key or index<I> not exist.".
class KV_SYSTEMDATA_EXPORT CollectionW : public QObject
{
    Q_OBJECT

public:
    explicit CollectionW(QObject* parent = nullptr);
    ~CollectionW() override;

    /// Adds item under key, before or after the item a key or position names (at most one
    /// of the two). Without a key one is made: "key" and a random number.
    void Add(const Variant& item, const Variant& key = Variant::missing(),
             const Variant& before = Variant::missing(), const Variant& after = Variant::missing());
    void Remove(const Variant& index);
    int Count() const;
    /// The value under a key or at a position.
    Variant Item(const Variant& index) const;
    /// Replaces the value under a key, keeping its place. A numeric (not text) index is a
    /// type mismatch.
    void setItem(const Variant& index, const Variant& value);
    /// Whether a key exists, or a numeric argument is a valid position (see IndexType).
    bool Exist(const Variant& key) const;
    /// Moves an item before or after another one.
    void Move(const Variant& index, const Variant& before = Variant::missing(),
              const Variant& after = Variant::missing());
    void Clear();
    QStringList Keys() const;
    QList<Variant> Values() const;
    ECollectionIndexType IndexType() const;
    void setIndexType(ECollectionIndexType indexType);

    /// The key at a 1-based position.
    QString keyAt(int position) const;
    /// The record stored under index; raises a type mismatch for another kind of value.
    template <class T> T record(const Variant& index) const { return Item(index).toRecord<T>(); }

    class const_iterator;
    const_iterator begin() const;
    const_iterator end() const;

private:
    struct Entry;
    struct Private;
    std::unique_ptr<Private> const d;
};

/// Iterates the values in order.
class KV_SYSTEMDATA_EXPORT CollectionW::const_iterator
{
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Variant;
    using difference_type = std::ptrdiff_t;
    using pointer = const Variant*;
    using reference = const Variant&;

    const_iterator() = default;
    reference operator*() const;
    pointer operator->() const { return &**this; }
    const_iterator& operator++()
    {
        ++m_position;
        return *this;
    }
    const_iterator operator++(int)
    {
        const_iterator before = *this;
        ++m_position;
        return before;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b)
    {
        return a.m_position == b.m_position && a.m_collection == b.m_collection;
    }

private:
    friend class CollectionW;
    const_iterator(const CollectionW* collection, std::size_t position)
        : m_collection(collection)
        , m_position(position)
    {}
    const CollectionW* m_collection = nullptr;
    std::size_t m_position = 0;
};

} // namespace kv
