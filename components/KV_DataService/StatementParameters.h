#pragma once

#include "TranslatedSql.h"

#include <Variant.h>

#include <memory>
#include <vector>

namespace kv {

class CollectionW;

/// The values a caller gives for the markers of a statement: a VariantArray of
/// positional values, a CollectionW of named parameters (each item a value, a record
/// with a Value field, or an object with a "Value" property), a single value, or none.
class StatementParameters
{
public:
    StatementParameters() = default;
    explicit StatementParameters(const Variant& parameters);

    /// The numbers of values of the List markers of sql, in marker order.
    std::vector<int> listSizes(const TranslatedSql& sql) const;
    /// The value of each placeholder. A named parameter that is missing or Null binds
    /// NULL; positional values must match the "?" markers one to one when given as an
    /// array (kv::Error otherwise).
    std::vector<Variant> values(const TranslatedSql& sql,
                                const std::vector<TranslatedSql::Placeholder>& placeholders) const;

private:
    Variant positional(int position) const;
    Variant named(const QString& name) const;
    std::vector<Variant> list(const QString& name) const;
    void checkPositionalCount(const TranslatedSql& sql) const;

    Variant m_parameters;
    std::shared_ptr<CollectionW> m_collection;
};

} // namespace kv
