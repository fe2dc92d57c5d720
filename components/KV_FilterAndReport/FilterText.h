#pragma once

#include <QString>

namespace kv {

class CollectionW;

/// The text of a filter, "Caption: value; ...", made from the values the filter applies:
/// the same text whether the filter was just chosen in the dialog or read back from the
/// store, so the list's label always says what its rows are filtered by. Hidden
/// attributes and attributes without a value are left out; enumerations and references
/// show their captions, sets their captions joined by ", ".
class FilterText
{
public:
    /// parameters: TClassAttribute records keyed by name, as the filter returns them;
    /// classViewName: the view whose filter they are (the class of its reference lists).
    static QString Build(const CollectionW& parameters, const QString& classViewName);
};

} // namespace kv
