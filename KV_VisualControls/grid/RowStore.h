#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace kv::detail {

/// The grid's rows as tab-separated UTF-8 text packed into large shared blocks, with one
/// small reference per row: a list of 100,000 rows costs little more than its text.
/// Cells are found by scanning the row for tabs, which is cheap for rows of a few columns.
class RowStore
{
public:
    RowStore();
    ~RowStore();

    int count() const { return int(m_rows.size()); }
    void clear();
    /// Inserts a row at 0..count(); the text's tabs separate the cells.
    void insert(int row, QStringView tabText);
    /// The same with the text in UTF-8.
    void insertUtf8(int row, std::string_view tabText);
    void remove(int row);
    /// Keeps the first count rows.
    void truncate(int count);
    void replace(int row, QStringView tabText);
    void replaceUtf8(int row, std::string_view tabText);
    /// The cell's text; empty beyond the row's cells.
    QString cell(int row, int col) const;
    /// The cell's bytes, for comparisons that need no conversion.
    std::string_view cellBytes(int row, int col) const;
    void setCell(int row, int col, const QString& text);
    QString rowText(int row) const;
    /// The row's tab-separated bytes, valid until the store changes.
    std::string_view rowBytes(int row) const;
    /// Bytes held: blocks and row references.
    std::size_t memoryBytes() const;
    /// Gives back the room kept for more rows, once a load has added its rows.
    void shrinkToFit();

private:
    struct Ref
    {
        std::uint32_t block;
        std::uint32_t offset;
        std::uint32_t length;
    };
    struct Block
    {
        std::unique_ptr<char[]> data;
        std::uint32_t size = 0;
        std::uint32_t used = 0;
    };

    Ref store(QStringView text);
    Ref storeUtf8(std::string_view text);
    Block& blockWithRoom(std::uint32_t room);
    std::string_view bytes(const Ref& ref) const;
    void release(const Ref& ref);
    void compactIfWasteful();

    std::vector<Ref> m_rows;
    std::vector<Block> m_blocks;
    std::size_t m_garbage = 0;
};

} // namespace kv::detail
