#include "GridExporter.h"

#include <FlexGrid.h>

#include <Error.h>
#include <Variant.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QTime>

#include <xlsxwriter.h>

#include <cmath>
#include <cstdio>

namespace kv {

namespace {

/// The rows worth exporting: the header row and the data rows, without the empty row
/// for new objects at the end.
struct RowRange
{
    int first;
    int last;
};

RowRange dataRows(const FlexGrid& grid)
{
    int last = grid.rows() - 1;
    if (last >= grid.fixedRows() && grid.textMatrix(last, 1).isEmpty())
        --last;
    return {grid.fixedRows(), last};
}

QList<int> exportedColumns(const FlexGrid& grid)
{
    QList<int> columns;
    for (int col : grid.visibleColumnsInOrder()) {
        if (col >= grid.fixedCols())
            columns << col;
    }
    return columns;
}

[[noreturn]] void fail(const QString& path, const QString& reason)
{
    throw Error(ErrorNumber::SystemError,
                QDir::toNativeSeparators(path) + QStringLiteral(": ") + reason);
}

/// A value of a typed column, or nothing when the text does not read as one.
std::optional<double> numberOf(const QString& text)
{
    const Variant value(text);
    if (text.trimmed().isEmpty() || !value.isNumeric())
        return std::nullopt;
    return value.toDouble();
}

/// The application's short date format with a four-digit year: the grid's date texts.
QString shortDateFormat()
{
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

/// An OLE date (the spreadsheet's date number) from a date and seconds after midnight.
double oleDateOf(const QDate& date, int seconds)
{
    constexpr qint64 OleEpochJulianDay = 2415019;
    return double(date.toJulianDay() - OleEpochJulianDay) + seconds / 86400.0;
}

std::optional<double> dateOf(const QString& text)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    // The grid writes dates in the user's short format, with the time when there is one.
    static const QString format = shortDateFormat();
    const QTime midnight(0, 0);
    if (const QDate date = QDate::fromString(text, format); date.isValid())
        return oleDateOf(date, 0);
    const qsizetype blank = text.lastIndexOf(QLatin1Char(' '));
    if (blank > 0) {
        const QDate date = QDate::fromString(text.left(blank), format);
        const QTime time = QTime::fromString(text.mid(blank + 1), QStringLiteral("HH:mm:ss"));
        if (date.isValid() && time.isValid())
            return oleDateOf(date, midnight.secsTo(time));
    }
    if (const QTime time = QTime::fromString(text, QStringLiteral("HH:mm:ss")); time.isValid())
        return midnight.secsTo(time) / 86400.0;
    try {
        return Variant(text).toDate();
    } catch (const Error&) {
        return std::nullopt;
    }
}

/// Excel's column width unit is about one digit of the default font, 7 pixels at 96 DPI.
double excelWidth(int twips)
{
    return std::max(1.0, std::round((twips / 15.0 - 5.0) / 7.0 * 100.0) / 100.0);
}

class XlsxWriter
{
public:
    explicit XlsxWriter(const QString& path)
        : m_path(path)
    {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        m_workbook = workbook_new_opt(QFile::encodeName(path).constData(), &options);
        if (!m_workbook)
            fail(path, QStringLiteral("cannot create the workbook"));
        m_sheet = workbook_add_worksheet(m_workbook, nullptr);
        m_header = workbook_add_format(m_workbook);
        format_set_bold(m_header);
        format_set_text_wrap(m_header);
        format_set_align(m_header, LXW_ALIGN_CENTER);
        format_set_align(m_header, LXW_ALIGN_VERTICAL_CENTER);
        m_long = workbook_add_format(m_workbook);
        format_set_num_format(m_long, "0");
        m_decimal = workbook_add_format(m_workbook);
        format_set_num_format(m_decimal, "#,##0.00");
        m_date = workbook_add_format(m_workbook);
        format_set_num_format(m_date, "yyyy-mm-dd");
        m_dateTime = workbook_add_format(m_workbook);
        format_set_num_format(m_dateTime, "yyyy-mm-dd hh:mm:ss");
    }

    ~XlsxWriter()
    {
        if (m_workbook)
            workbook_close(m_workbook);
    }

    void columns(const FlexGrid& grid, const QList<int>& cols)
    {
        for (int i = 0; i < cols.size(); ++i)
            worksheet_set_column(m_sheet, lxw_col_t(i), lxw_col_t(i),
                                 excelWidth(grid.colWidth(cols[i])), nullptr);
        worksheet_freeze_panes(m_sheet, 1, 0);
    }

    void header(const FlexGrid& grid, const QList<int>& cols)
    {
        worksheet_set_row(m_sheet, 0, std::max(15.0, grid.headerHeight() / 20.0), nullptr);
        for (int i = 0; i < cols.size(); ++i)
            text(0, i, grid.textMatrix(0, cols[i]), m_header);
    }

    void row(const FlexGrid& grid, const QList<int>& cols, int gridRow, lxw_row_t sheetRow)
    {
        for (int i = 0; i < cols.size(); ++i) {
            const int col = cols[i];
            const QString value = grid.textMatrix(gridRow, col);
            if (value.isEmpty())
                continue;
            switch (grid.colDataType(col)) {
            case FlexGrid::TypeLong:
            case FlexGrid::TypeDecimal:
                if (const auto number = numberOf(value)) {
                    check(worksheet_write_number(
                        m_sheet, sheetRow, lxw_col_t(i), *number,
                        grid.colDataType(col) == FlexGrid::TypeLong ? m_long : m_decimal));
                    continue;
                }
                break;
            case FlexGrid::TypeDate:
                if (const auto date = dateOf(value)) {
                    const bool hasTime = std::fmod(*date, 1.0) != 0.0;
                    check(worksheet_write_number(m_sheet, sheetRow, lxw_col_t(i), *date,
                                                 hasTime ? m_dateTime : m_date));
                    continue;
                }
                break;
            default:
                break;
            }
            text(sheetRow, i, value, nullptr);
        }
    }

    void close()
    {
        const lxw_error result = workbook_close(m_workbook);
        m_workbook = nullptr;
        if (result != LXW_NO_ERROR)
            fail(m_path, QString::fromUtf8(lxw_strerror(result)));
    }

private:
    void text(lxw_row_t row, int col, const QString& value, lxw_format* format)
    {
        check(worksheet_write_string(m_sheet, row, lxw_col_t(col), value.toUtf8().constData(),
                                     format));
    }
    void check(lxw_error result)
    {
        if (result != LXW_NO_ERROR)
            fail(m_path, QString::fromUtf8(lxw_strerror(result)));
    }

    QString m_path;
    lxw_workbook* m_workbook = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    lxw_format* m_header = nullptr;
    lxw_format* m_long = nullptr;
    lxw_format* m_decimal = nullptr;
    lxw_format* m_date = nullptr;
    lxw_format* m_dateTime = nullptr;
};

QString csvField(const QString& text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

/// A free name beside path for the file while it is being written.
QString partName(const QString& path)
{
    QTemporaryFile file(QFileInfo(path).absolutePath() + QStringLiteral("/.") +
                        QFileInfo(path).fileName() + QStringLiteral(".XXXXXX"));
    if (!file.open())
        fail(path, file.errorString());
    file.setAutoRemove(false);
    return file.fileName();
}

bool writeXlsx(const FlexGrid& grid, const QString& path, const GridExporter::Progress& progress)
{
    const QString part = partName(path);
    // Whatever happens, only a complete file takes the final name.
    struct Cleanup
    {
        QString file;
        ~Cleanup() { QFile::remove(file); }
    } cleanup{part};
    const QList<int> cols = exportedColumns(grid);
    const RowRange rows = dataRows(grid);
    const int total = std::max(0, rows.last - rows.first + 1);
    {
        XlsxWriter writer(part);
        writer.columns(grid, cols);
        if (grid.fixedRows() > 0)
            writer.header(grid, cols);
        lxw_row_t sheetRow = 1;
        for (int row = rows.first; row <= rows.last; ++row, ++sheetRow) {
            writer.row(grid, cols, row, sheetRow);
            if (progress && !progress(row - rows.first + 1, total))
                return false;
        }
        writer.close();
    }
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) != 0)
        fail(path, QString::fromLocal8Bit(std::strerror(errno)));
    return true;
}

bool writeCsv(const FlexGrid& grid, const QString& path, const GridExporter::Progress& progress)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail(path, file.errorString());
    const QList<int> cols = exportedColumns(grid);
    const RowRange rows = dataRows(grid);
    const int total = std::max(0, rows.last - rows.first + 1);
    const auto line = [&](int row) {
        QStringList fields;
        for (int col : cols)
            fields << csvField(grid.textMatrix(row, col));
        file.write((fields.join(QLatin1Char(',')) + QStringLiteral("\r\n")).toUtf8());
    };
    // The byte order mark lets spreadsheet programs read the text as UTF-8.
    file.write("\xEF\xBB\xBF");
    if (grid.fixedRows() > 0)
        line(0);
    for (int row = rows.first; row <= rows.last; ++row) {
        line(row);
        if (progress && !progress(row - rows.first + 1, total)) {
            file.cancelWriting();
            return false;
        }
    }
    if (!file.commit())
        fail(path, file.errorString());
    return true;
}

} // namespace

bool GridExporter::write(const FlexGrid& grid, const QString& path, Format format,
                         const Progress& progress)
{
    return format == Format::Csv ? writeCsv(grid, path, progress) : writeXlsx(grid, path, progress);
}

GridExporter::Format GridExporter::formatOf(const QString& path)
{
    return path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive) ? Format::Csv : Format::Xlsx;
}

} // namespace kv
