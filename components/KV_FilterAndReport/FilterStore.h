#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace kv {

class CollectionW;

/// The last filter of each class view, kept per user in the table UnstructedStorage (one
/// row per user and class view, Name "Filter:" + class view name, Data the values as
/// JSON with the filter's text). Without a logged-in user nothing is kept.
class FilterStore
{
public:
    struct Filter
    {
        /// TClassAttribute records keyed by name: the class view's filter attributes with
        /// the stored values put in.
        std::shared_ptr<CollectionW> parameters;
        QString text;
    };
    /// What reading found.
    enum class Reading { None, Fits, Broken };

    /// The stored filter of the class view, checked against its filter attributes: every
    /// stored attribute must still exist with its type and its value must still convert.
    /// A broken one is reported as such and not returned.
    static std::pair<Reading, std::optional<Filter>> Read(const QString& classViewName);
    /// Replaces the stored filter of the class view.
    static void Write(const QString& classViewName, const CollectionW& parameters,
                      const QString& text);
    static void Delete(const QString& classViewName);

    /// The JSON text Write stores.
    static QString Serialize(const CollectionW& parameters, const QString& text);
    /// The stored text applied to a fresh copy of the filter attributes; nothing when it
    /// does not fit them.
    static std::optional<Filter> Deserialize(const QString& data,
                                             const CollectionW& filterAttributes);
};

} // namespace kv
