#pragma once

#include "platform_export.h"

#include <QString>

#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class QObject;

namespace kv {

class Variant;

/// Array payload of a Variant: the elements and the index of the first one.
struct VariantArray
{
    std::vector<Variant> items;
    int lowerBound = 0;
};

/// A tagged value with the automation conversion rules the system relies on.
///
/// Objects are shared references to QObjects (Nothing is an Object holding null);
/// records are plain structs carried by value.
class PLATFORM_EXPORT Variant
{
public:
    enum class Type {
        Missing,
        Empty,
        Null,
        Boolean,
        Integer,
        Long,
        Single,
        Double,
        Date,
        String,
        Object,
        Array,
        Record
    };

    Variant() = default;
    Variant(bool value);
    Variant(std::int16_t value);
    Variant(std::int32_t value);
    Variant(float value);
    Variant(double value);
    Variant(const QString& value);
    Variant(const char* value);
    Variant(std::shared_ptr<QObject> object);
    Variant(VariantArray array);

    static Variant missing();
    static Variant null();
    static Variant nothing();
    /// An OLE date: days since 30 December 1899, the fraction being the time of day.
    static Variant fromDate(double oleDate);
    template <class T> static Variant fromRecord(T record)
    {
        Variant v;
        v.m_type = Type::Record;
        v.m_value = std::make_shared<const std::any>(std::move(record));
        return v;
    }

    Type type() const { return m_type; }
    bool isMissing() const { return m_type == Type::Missing; }
    bool isEmpty() const { return m_type == Type::Empty; }
    bool isNull() const { return m_type == Type::Null; }
    bool isObject() const { return m_type == Type::Object; }
    /// True for an Object that holds no reference.
    bool isNothing() const;
    bool isString() const { return m_type == Type::String; }
    bool isArray() const { return m_type == Type::Array; }
    bool isRecord() const { return m_type == Type::Record; }

    /// The automation type name ("Long", "String", "Nothing", ...).
    QString typeName() const;
    /// True for numbers, Booleans, Empty and text that reads as a number.
    bool isNumeric() const;

    /// Conversions; each raises a kv::Error (13 type mismatch, 6 overflow,
    /// 94 invalid use of Null) when the value cannot be converted.
    bool toBool() const;
    std::int16_t toInteger() const;
    /// Rounds to the nearest integer, halves to even.
    std::int32_t toLong() const;
    double toDouble() const;
    /// OLE date.
    double toDate() const;
    /// Booleans give "True"/"False"; Empty gives empty text; Null raises.
    QString toString() const;
    std::shared_ptr<QObject> toObject() const;
    template <class T> std::shared_ptr<T> toObject() const
    {
        return std::dynamic_pointer_cast<T>(toObject());
    }
    const VariantArray& toArray() const;
    /// The record; raises type mismatch when the Variant holds another kind of value.
    template <class T> const T& toRecord() const
    {
        if (m_type == Type::Record) {
            const auto& any = *std::get<std::shared_ptr<const std::any>>(m_value);
            if (const T* record = std::any_cast<T>(&any))
                return *record;
        }
        throwTypeMismatch();
    }

    /// Equality as the comparison operator sees it: numbers by value across types, text
    /// by binary comparison, Empty equal to 0 and "". A comparison with Null is never equal.
    bool equals(const Variant& other) const;
    friend bool operator==(const Variant& a, const Variant& b) { return a.equals(b); }

private:
    [[noreturn]] static void throwTypeMismatch();
    std::optional<double> numericValue() const;

    using Storage =
        std::variant<std::monostate, bool, std::int16_t, std::int32_t, float, double, QString,
                     std::shared_ptr<QObject>, std::shared_ptr<const VariantArray>,
                     std::shared_ptr<const std::any>>;
    Type m_type = Type::Empty;
    Storage m_value;
};

} // namespace kv
