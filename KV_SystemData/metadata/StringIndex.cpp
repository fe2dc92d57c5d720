/*
 * Maps each String under MetaStorage/Strings to its position by Name, built lazily on the first
 * find() after clear(), so that find() answers like a front-to-back scan that stops at the first
 * matching or nameless String.
 */
#include "StringIndex.h"

#include <algorithm>

namespace kv::detail {

void StringIndex::clear()
{
    m_built = false;
    m_nodes.clear();
    m_first.clear();
    m_firstNameless = std::size_t(-1);
}

void StringIndex::build(const pugi::xml_document& document)
{
    clear();
    const pugi::xml_node strings = document.child("MetaStorage").child("Strings");
    for (pugi::xml_node node = strings.child("String"); node; node = node.next_sibling("String"))
        m_nodes.push_back(node);
    m_first.reserve(m_nodes.size());
    for (std::size_t i = 0; i < m_nodes.size(); ++i) {
        const pugi::xml_attribute name = m_nodes[i].attribute("Name");
        if (!name) {
            m_firstNameless = std::min(m_firstNameless, i);
            continue;
        }
        // The names point into the document, which outlives the index until clear().
        m_first.try_emplace(std::string_view(name.value()), i);
    }
    m_built = true;
}

std::optional<pugi::xml_node> StringIndex::find(const pugi::xml_document& document,
                                                std::string_view name)
{
    if (!m_built)
        build(document);
    const auto found = m_first.find(name);
    const std::size_t at = found == m_first.end() ? std::size_t(-1) : found->second;
    // With a nameless String at 2 and the match at 5, a scan would stop at 2 first, so nothing is
    // returned; with no match, at is the maximum and any nameless String gives nothing.
    if (m_firstNameless != std::size_t(-1) && m_firstNameless < at)
        return std::nullopt;
    return at == std::size_t(-1) ? pugi::xml_node() : m_nodes[at];
}

} // namespace kv::detail
