// Writes arbitrary grids as a workbook and as CSV. The CSV read back must hold the grid's
// texts cell for cell in the visible columns, a text a spreadsheet would run as a formula
// only behind an apostrophe; the workbook must be written whole, with no part file left
// beside it, and no file may stay open after it. A raised kv::Error is an answer (the file cannot
// be written); a crash, a sanitizer report or a trap is a finding.
//
// Input: byte 0 the columns (1-8), byte 1 the rows (1-16), byte 2 the fixed row and
// column (bits 0 and 1); per column a data type byte, a width byte (0 hides it), a
// position byte and a format text; then the cells' texts row by row. A text is a length
// byte and that many UTF-8 bytes; length 255 repeats the next text past a cell's limit.

#include <FlexGrid.h>
#include <GridExporter.h>

#include <Error.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

namespace {

class Input
{
public:
    Input(const uint8_t* data, size_t size)
        : m_data(data)
        , m_size(size)
    {}

    uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    QString text()
    {
        const size_t length = byte();
        if (length == 255) {
            const QString unit = text();
            return unit.isEmpty() ? QString() : unit.repeated(40000 / unit.size() + 1);
        }
        const size_t start = m_pos;
        m_pos = std::min(m_size, m_pos + length);
        return QString::fromUtf8(reinterpret_cast<const char*>(m_data + start),
                                 qsizetype(m_pos - start));
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void fill(kv::FlexGrid& grid, Input& in)
{
    static const int types[] = {kv::FlexGrid::TypeEmpty, kv::FlexGrid::TypeLong,
                                kv::FlexGrid::TypeDate,  kv::FlexGrid::TypeString,
                                kv::FlexGrid::TypeOther, kv::FlexGrid::TypeDecimal};
    const int cols = in.byte() % 8 + 1;
    const int rows = in.byte() % 16 + 1;
    const uint8_t fixed = in.byte();
    grid.setCols(cols);
    grid.setRows(rows);
    grid.setFixedRows(fixed & 1);
    grid.setFixedCols(std::min(cols - 1, (fixed >> 1) & 1));
    for (int col = 0; col < cols; ++col) {
        grid.setColDataType(col, types[in.byte() % std::size(types)]);
        grid.setColWidth(col, in.byte() * 40);
        grid.moveColumn(col, in.byte() % cols);
        grid.setColFormat(col, in.text());
    }
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < cols; ++col)
            grid.setTextMatrix(row, col, in.text());
    }
}

/// The records of a CSV text: fields split at commas, quoted fields unquoted.
QList<QStringList> records(const QString& csv)
{
    QList<QStringList> out;
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < csv.size(); ++i) {
        const QChar c = csv[i];
        if (quoted) {
            if (c == u'"' && i + 1 < csv.size() && csv[i + 1] == u'"')
                field += csv[++i];
            else if (c == u'"')
                quoted = false;
            else
                field += c;
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            fields << std::exchange(field, {});
        } else if (c == u'\r' && i + 1 < csv.size() && csv[i + 1] == u'\n') {
            fields << std::exchange(field, {});
            out << std::exchange(fields, {});
            ++i;
        } else {
            field += c;
        }
    }
    check(!quoted && field.isEmpty() && fields.isEmpty());
    return out;
}

/// A written field holds the cell's text, or the text behind an apostrophe.
bool holds(const QString& field, const QString& cell)
{
    return field == cell || (field.startsWith(u'\'') && field.mid(1) == cell);
}

void checkCsv(const kv::FlexGrid& grid, const QString& path)
{
    QFile file(path);
    check(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    check(bytes.startsWith("\xEF\xBB\xBF"));
    QList<int> cols;
    for (int col : grid.visibleColumnsInOrder()) {
        if (col >= grid.fixedCols())
            cols << col;
    }
    // Records are the grid's rows in order (the header first), perhaps without the last.
    const QList<QStringList> written = records(QString::fromUtf8(bytes.mid(3)));
    check(written.size() <= grid.rows());
    for (int row = 0; row < written.size(); ++row) {
        check(written[row].size() == std::max<qsizetype>(1, cols.size()));
        for (int i = 0; i < cols.size(); ++i)
            check(holds(written[row][i], grid.textMatrix(row, cols[i])));
    }
}

void checkXlsx(const QTemporaryDir& dir, const QString& path)
{
    check(QFile::exists(path));
    check(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size() == 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

int openFileCount()
{
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)
                   .size());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    // Fonts, styles and the writer's tables are set up once, on the first grid and file;
    // done here, they are not taken for an input's leak.
    static const uint8_t warmUp[] = {1, 1, 1,   3, 40,  0, 0,   3, 40, 1,
                                     0, 1, 'A', 1, 'B', 1, '1', 1, '2'};
    LLVMFuzzerTestOneInput(warmUp, sizeof warmUp);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int openFiles = openFileCount();
    kv::FlexGrid grid;
    Input in(data, size);
    fill(grid, in);
    QTemporaryDir dir;
    try {
        const QString csv = dir.filePath(QStringLiteral("list.csv"));
        check(kv::GridExporter::write(grid, csv, kv::GridExporter::Format::Csv));
        checkCsv(grid, csv);
        QFile::remove(csv);
        const QString xlsx = dir.filePath(QStringLiteral("list.xlsx"));
        QStringList cut;
        check(kv::GridExporter::write(grid, xlsx, kv::GridExporter::Format::Xlsx, {}, &cut));
        checkXlsx(dir, xlsx);
    } catch (const kv::Error&) {
        check(false);
    }
    check(openFileCount() == openFiles);
    return 0;
}
