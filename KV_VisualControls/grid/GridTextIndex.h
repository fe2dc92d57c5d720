#pragma once

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kv::detail {

class FlexGridModel;

/// The grid's data rows as one case-folded UTF-8 text, one line per row with its cells
/// separated by tabs as the user sees them (numbers formatted), so that a search without
/// regard to case is a plain substring search. Built on the first search after a change
/// and dropped by the next change.
class GridTextIndex
{
public:
    struct Match
    {
        int row = -1;
        int col = -1;
    };

    bool isBuilt() const { return m_built; }
    void invalidate();
    /// Indexes the model's grid rows from firstRow on.
    void build(const FlexGridModel& model, int firstRow);

    /// The first match of needle (already case-folded UTF-8, without tabs or line breaks)
    /// in a column that wanted accepts, searching the rows from fromRow on (forward) or
    /// from fromRow back (backward), around the end once.
    Match find(const QByteArray& needle, int fromRow, bool forward,
               const std::function<bool(int)>& wanted) const;

    std::size_t memoryBytes() const;

private:
    int rowOf(std::size_t offset) const;
    int columnOf(int row, std::size_t offset) const;
    std::size_t startOf(int row) const;
    Match forwardIn(std::string_view needle, std::size_t from, std::size_t to,
                    const std::function<bool(int)>& wanted) const;
    Match backwardIn(std::string_view needle, std::size_t from, std::size_t to,
                     const std::function<bool(int)>& wanted) const;

    std::string m_text;
    std::vector<std::uint32_t> m_starts;
    int m_firstRow = 0;
    bool m_built = false;
};

} // namespace kv::detail
