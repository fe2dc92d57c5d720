#pragma once

#include <pugixml.hpp>

#include <cstddef>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kv::detail {

/// The String elements of the merged metadata by Name, so that a lookup (every caption and
/// message of the program) does not walk them all. Built on first use after each load.
class StringIndex
{
public:
    /// Forgets the elements; the next lookup reads them again.
    void clear();
    /// The first String named name, or a null node. Nothing when a String without a Name
    /// comes before the match (or before the end when none matches): the caller's full
    /// search then raises its usual error.
    std::optional<pugi::xml_node> find(const pugi::xml_document& document, std::string_view name);

private:
    void build(const pugi::xml_document& document);

    bool m_built = false;
    std::vector<pugi::xml_node> m_nodes;
    std::unordered_map<std::string_view, std::size_t> m_first;
    std::size_t m_firstNameless = std::size_t(-1);
};

} // namespace kv::detail
