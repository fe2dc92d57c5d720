/*
 * Holds each grid row as one tab-separated UTF-8 string in append-only character blocks. m_rows
 * keeps a Ref (block, offset, length) for each row. Writes append to the last block. Replacing or
 * removing a row only adds its length to m_garbage, and compactIfWasteful copies the live rows
 * into fresh blocks once that waste grows large. Cell reads find a cell by counting tabs in the
 * row's bytes, and setCell rewrites the whole row. Views returned by bytes, rowBytes and cellBytes
 * point into the blocks and last only until a compaction, clear or shrinkToFit frees them.
 */
#include "RowStore.h"

#include <QStringEncoder>
#include <QStringList>

#include <algorithm>
#include <cstring>

namespace kv::detail {

namespace {

// The first block holds 4 KiB; later blocks double in size up to 1 MiB each.
constexpr std::uint32_t FirstBlockSize = 4u << 10;
constexpr std::uint32_t BlockSize = 1u << 20;

/// The bytes of cell col within a row's bytes.
std::string_view cellOf(std::string_view row, int col)
{
    // Skips col tabs. In "a\tb\tc", col 1 gives "b"; col 5 has no such cell and gives an empty
    // view.
    std::size_t start = 0;
    for (int i = 0; i < col; ++i) {
        const std::size_t tab = row.find('\t', start);
        if (tab == std::string_view::npos)
            return {};
        start = tab + 1;
    }
    const std::size_t end = row.find('\t', start);
    return row.substr(start, end == std::string_view::npos ? row.size() - start : end - start);
}

} // namespace

RowStore::RowStore() = default;
RowStore::~RowStore() = default;

void RowStore::clear()
{
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_blocks.clear();
    m_garbage = 0;
}

RowStore::Block& RowStore::blockWithRoom(std::uint32_t room)
{
    // A new block is made when the last one has less free space than room; the old block's
    // leftover space stays unused.
    if (m_blocks.empty() || m_blocks.back().size - m_blocks.back().used < room) {
        // Blocks grow from small to large, so short lists stay small too.
        const std::uint32_t next =
            m_blocks.empty() ? FirstBlockSize : std::min(BlockSize, m_blocks.back().size * 2);
        Block block;
        block.size = std::max(next, room);
        block.data = std::make_unique<char[]>(block.size);
        m_blocks.push_back(std::move(block));
    }
    return m_blocks.back();
}

RowStore::Ref RowStore::store(QStringView text)
{
    // UTF-8 takes at most three bytes per UTF-16 unit.
    Block& block = blockWithRoom(std::uint32_t(text.size()) * 3);
    char* begin = block.data.get() + block.used;
    // A fresh encoder for each text, so no encoder state carries over from one row to the next.
    QStringEncoder encoder(QStringConverter::Utf8);
    char* end = encoder.appendToBuffer(begin, text);
    // blockWithRoom always hands back the last block, so its index is size - 1.
    const Ref ref{std::uint32_t(m_blocks.size() - 1), block.used, std::uint32_t(end - begin)};
    block.used += ref.length;
    return ref;
}

RowStore::Ref RowStore::storeUtf8(std::string_view text)
{
    // The text is already UTF-8 and is copied byte for byte.
    Block& block = blockWithRoom(std::uint32_t(text.size()));
    std::memcpy(block.data.get() + block.used, text.data(), text.size());
    const Ref ref{std::uint32_t(m_blocks.size() - 1), block.used, std::uint32_t(text.size())};
    block.used += ref.length;
    return ref;
}

std::string_view RowStore::bytes(const Ref& ref) const
{
    return {m_blocks[ref.block].data.get() + ref.offset, ref.length};
}

void RowStore::release(const Ref& ref)
{
    // The bytes stay in their block; only the waste count grows until a compaction.
    m_garbage += ref.length;
}

void RowStore::insert(int row, QStringView tabText)
{
    // Only the Refs after row shift; no text moves.
    m_rows.insert(m_rows.begin() + row, store(tabText));
}

void RowStore::insertUtf8(int row, std::string_view tabText)
{
    m_rows.insert(m_rows.begin() + row, storeUtf8(tabText));
}

void RowStore::remove(int row)
{
    release(m_rows[std::size_t(row)]);
    m_rows.erase(m_rows.begin() + row);
    compactIfWasteful();
}

void RowStore::truncate(int count)
{
    // A count of 0 or less frees all blocks and resets the waste count.
    if (count <= 0) {
        clear();
        return;
    }
    while (int(m_rows.size()) > count) {
        release(m_rows.back());
        m_rows.pop_back();
    }
    compactIfWasteful();
}

void RowStore::replace(int row, QStringView tabText)
{
    release(m_rows[std::size_t(row)]);
    m_rows[std::size_t(row)] = store(tabText);
    compactIfWasteful();
}

void RowStore::replaceUtf8(int row, std::string_view tabText)
{
    release(m_rows[std::size_t(row)]);
    m_rows[std::size_t(row)] = storeUtf8(tabText);
    compactIfWasteful();
}

QString RowStore::cell(int row, int col) const
{
    const std::string_view text = cellBytes(row, col);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string_view RowStore::cellBytes(int row, int col) const
{
    return cellOf(bytes(m_rows[std::size_t(row)]), col);
}

void RowStore::setCell(int row, int col, const QString& text)
{
    // Cells past the row's end are padded with empty ones: setting col 3 to "x" in "a\tb" gives
    // "a\tb\t\tx".
    QStringList cells = rowText(row).split(QLatin1Char('\t'));
    while (cells.size() <= col)
        cells << QString();
    cells[col] = text;
    // replace releases the old row and appends the new text.
    replace(row, cells.join(QLatin1Char('\t')));
}

QString RowStore::rowText(int row) const
{
    const std::string_view text = bytes(m_rows[std::size_t(row)]);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string_view RowStore::rowBytes(int row) const
{
    return bytes(m_rows[std::size_t(row)]);
}

std::size_t RowStore::memoryBytes() const
{
    // Counts the full size of each block, not just the bytes used.
    std::size_t total = m_rows.capacity() * sizeof(Ref) + m_blocks.capacity() * sizeof(Block);
    for (const Block& block : m_blocks)
        total += block.size;
    return total;
}

void RowStore::shrinkToFit()
{
    m_rows.shrink_to_fit();
    // A full last block has nothing to trim.
    if (m_blocks.empty() || m_blocks.back().used == m_blocks.back().size)
        return;
    Block& last = m_blocks.back();
    // The used bytes are copied into an exact-size allocation, at least 1 byte. Ref offsets stay
    // valid, but earlier views into this block do not.
    auto data = std::make_unique<char[]>(std::max<std::uint32_t>(last.used, 1));
    std::copy_n(last.data.get(), last.used, data.get());
    last.data = std::move(data);
    // With no free space left, the next write starts a new block.
    last.size = std::max<std::uint32_t>(last.used, 1);
}

void RowStore::compactIfWasteful()
{
    // Rewritten and removed rows leave their old text behind; once that is most of what
    // is held, the live rows move to fresh blocks.
    if (m_garbage < BlockSize || m_garbage * 2 < memoryBytes())
        return;
    // The old blocks stay alive until the loop ends, so each row's old text can be read while it
    // is copied.
    std::vector<Block> old = std::move(m_blocks);
    m_blocks.clear();
    m_garbage = 0;
    for (Ref& ref : m_rows) {
        const std::string_view text{old[ref.block].data.get() + ref.offset, ref.length};
        // Each row goes through store again, so the fresh blocks start from the small first size
        // and grow as before.
        ref = store(QString::fromUtf8(text.data(), qsizetype(text.size())));
    }
}

} // namespace kv::detail
