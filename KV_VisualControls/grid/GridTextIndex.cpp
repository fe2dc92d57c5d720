/*
 * Keeps a searchable copy of the grid's data rows. build case-folds each row into one string, one
 * line per row ending in a newline, and records each line's start in m_starts plus one entry for
 * the end. find runs a substring search from a row's start and maps each hit back to a row by
 * binary search over m_starts. It maps the hit to a column by counting tabs, then asks wanted
 * whether that column counts. Columns of formatted types are indexed from the model's display text
 * rather than the stored bytes. After invalidate, find matches nothing until build runs again.
 */
#include "GridTextIndex.h"
#include "FlexGridModel.h"

#include <QString>

#include <algorithm>

namespace kv::detail {

namespace {

// The dataType values that formattedColumns treats as formatted.
constexpr int LongType = 3;
constexpr int DateType = 7;
constexpr int DecimalType = 14;

void appendFolded(std::string& text, std::string_view bytes)
{
    // A single byte of 0x80 or above sends the whole cell through the Unicode path.
    const bool ascii = std::all_of(bytes.begin(), bytes.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // The ASCII path lowers only A to Z and leaves every other byte as it is.
    if (ascii) {
        // Most cells are plain ASCII: folding them needs no conversion.
        for (const char c : bytes)
            text += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        return;
    }
    // Case folding can change the byte length, so offsets in the index do not line up with the
    // stored bytes. Only rows and columns are recovered from it.
    const QByteArray folded =
        QString::fromUtf8(bytes.data(), qsizetype(bytes.size())).toCaseFolded().toUtf8();
    text.append(folded.constData(), std::size_t(folded.size()));
}

void appendFolded(std::string& text, const QString& shown)
{
    // Display text goes through the same folding as stored bytes, after conversion to UTF-8.
    const QByteArray bytes = shown.toUtf8();
    appendFolded(text, std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

/// Columns whose shown text is not their stored text: numbers and dates are formatted.
std::vector<bool> formattedColumns(const FlexGridModel& model)
{
    std::vector<bool> formatted(std::size_t(model.gridCols()), false);
    for (int col = 0; col < model.gridCols(); ++col) {
        const int type = model.column(col).dataType;
        formatted[std::size_t(col)] = type == LongType || type == DateType || type == DecimalType;
    }
    return formatted;
}

} // namespace

void GridTextIndex::invalidate()
{
    // Skips the work when there is nothing to free.
    if (!m_built && m_text.empty())
        return;
    m_built = false;
    m_text.clear();
    // shrink_to_fit releases the memory of a large index instead of only emptying it.
    m_text.shrink_to_fit();
    m_starts.clear();
    m_starts.shrink_to_fit();
}

void GridTextIndex::build(const FlexGridModel& model, int firstRow)
{
    invalidate();
    m_firstRow = firstRow;
    const RowStore& store = model.store();
    const std::vector<bool> formatted = formattedColumns(model);
    // When no column is formatted, each row is folded as a whole, and its tabs pass through
    // unchanged.
    const bool plain = std::none_of(formatted.begin(), formatted.end(), [](bool f) { return f; });
    for (int row = firstRow; row < model.gridRows(); ++row) {
        // Row starts are kept as 32-bit offsets into m_text.
        m_starts.push_back(std::uint32_t(m_text.size()));
        const std::string_view bytes = store.rowBytes(row);
        if (plain) {
            appendFolded(m_text, bytes);
        } else {
            std::size_t start = 0;
            // Looping while start is at most the size visits an empty cell after a trailing tab.
            // "a\tb" gives col 0 "a" and col 1 "b"; start then becomes 4, which is past 3, and the
            // loop ends. An empty row yields one empty cell.
            for (int col = 0; start <= bytes.size(); ++col) {
                std::size_t end = bytes.find('\t', start);
                if (end == std::string_view::npos)
                    end = bytes.size();
                // The tab is written back between cells so columnOf's tab count still gives the
                // column.
                if (col > 0)
                    m_text += '\t';
                if (col < int(formatted.size()) && formatted[std::size_t(col)])
                    appendFolded(m_text, model.displayText(row, col));
                else
                    appendFolded(m_text, bytes.substr(start, end - start));
                start = end + 1;
            }
        }
        // Needles contain no line break, so a match never spans two rows.
        m_text += '\n';
    }
    // The extra entry is the end of the text, so startOf(rows) is valid and the row count is size
    // - 1.
    m_starts.push_back(std::uint32_t(m_text.size()));
    m_built = true;
}

std::size_t GridTextIndex::startOf(int row) const
{
    return m_starts[std::size_t(row)];
}

int GridTextIndex::rowOf(std::size_t offset) const
{
    // upper_bound finds the first start past offset, and the row is the one before it. With starts
    // {0, 6, 12}, offset 7 gives index 2, so row 1.
    const auto after = std::upper_bound(m_starts.begin(), m_starts.end(), offset);
    return int(after - m_starts.begin()) - 1;
}

int GridTextIndex::columnOf(int row, std::size_t offset) const
{
    // The tabs between the row's start and the hit give the column. In "ab\tcd", offset 4 has one
    // tab before it, so column 1.
    return int(std::count(m_text.begin() + std::ptrdiff_t(startOf(row)),
                          m_text.begin() + std::ptrdiff_t(offset), '\t'));
}

GridTextIndex::Match GridTextIndex::forwardIn(std::string_view needle, std::size_t from,
                                              std::size_t to,
                                              const std::function<bool(int)>& wanted) const
{
    const std::string_view text(m_text);
    // A hit in an unwanted column resumes the search one byte later, so overlapping matches are
    // still tried.
    for (std::size_t at = from; at < to;) {
        const std::size_t found = text.find(needle, at);
        // Only the start of a match must lie before to; the match itself may run past it.
        if (found == std::string_view::npos || found >= to)
            break;
        const int row = rowOf(found);
        const int col = columnOf(row, found);
        if (wanted(col))
            return {row + m_firstRow, col};
        at = found + 1;
    }
    return {};
}

GridTextIndex::Match GridTextIndex::backwardIn(std::string_view needle, std::size_t from,
                                               std::size_t to,
                                               const std::function<bool(int)>& wanted) const
{
    const std::string_view text(m_text);
    for (std::size_t at = from;;) {
        // rfind returns the last match starting at or before at.
        const std::size_t found = text.rfind(needle, at);
        if (found == std::string_view::npos || found < to)
            break;
        const int row = rowOf(found);
        const int col = columnOf(row, found);
        if (wanted(col))
            return {row + m_firstRow, col};
        // Stops at offset 0 because at is unsigned and would wrap round.
        if (found == 0)
            break;
        at = found - 1;
    }
    return {};
}

GridTextIndex::Match GridTextIndex::find(const QByteArray& needle, int fromRow, bool forward,
                                         const std::function<bool(int)>& wanted) const
{
    // The number of indexed rows; m_starts has one extra entry for the end.
    const int rows = int(m_starts.size()) - 1;
    if (!m_built || rows <= 0 || needle.isEmpty())
        return {};
    const std::string_view what(needle.constData(), std::size_t(needle.size()));
    // Converts the grid row to an index row.
    int row = fromRow - m_firstRow;
    if (forward) {
        if (row < 0 || row >= rows)
            row = 0;
        const Match ahead = forwardIn(what, startOf(row), m_text.size(), wanted);
        // Wraps once: the second pass takes matches that start before fromRow's line. From row 2
        // of rows 0 to 4, the passes cover rows 2 to 4, then rows 0 to 1.
        return ahead.row >= 0 ? ahead : forwardIn(what, 0, startOf(row), wanted);
    }
    if (row < 0 || row >= rows)
        row = rows - 1;
    // Starts at fromRow's newline so that row itself is searched. The wrap pass takes only matches
    // from the next row to the end: from row 2, rows 2, 1, 0, then 4, 3.
    const Match behind = backwardIn(what, startOf(row + 1) - 1, 0, wanted);
    return behind.row >= 0 ? behind
                           : backwardIn(what, std::string_view::npos, startOf(row + 1), wanted);
}

std::size_t GridTextIndex::memoryBytes() const
{
    // Counts capacity, not size, so reserved but unused space is included.
    return m_text.capacity() + m_starts.capacity() * sizeof(std::uint32_t);
}

} // namespace kv::detail
