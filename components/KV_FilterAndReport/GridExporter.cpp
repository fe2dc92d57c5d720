#include "GridExporter.h"

#include <FlexGrid.h>

#include <Error.h>
#include <OleDate.h>
#include <Variant.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QTime>

#include <xlsxwriter.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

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

constexpr int MaxDecimals = 15;

/// Places after the decimal point that a grid format such as "#,###.##" shows; -1 when
/// the format does not say.
int decimalsOfFormat(const QString& format)
{
    const qsizetype point = format.indexOf(QLatin1Char('.'));
    if (point < 0)
        return format.isEmpty() ? -1 : 0;
    int places = 0;
    for (qsizetype i = point + 1; i < format.size(); ++i) {
        if (format[i] != QLatin1Char('0') && format[i] != QLatin1Char('#'))
            break;
        ++places;
    }
    return std::min(places, MaxDecimals);
}

/// Places after the decimal point in a number's text.
int decimalsOfText(const QString& text)
{
    const QString trimmed = text.trimmed();
    qsizetype point = trimmed.lastIndexOf(QLatin1Char('.'));
    if (point < 0)
        point = trimmed.lastIndexOf(QLatin1Char(','));
    if (point < 0 || trimmed.contains(QLatin1Char('e'), Qt::CaseInsensitive))
        return 0;
    return int(std::min<qsizetype>(trimmed.size() - point - 1, MaxDecimals));
}

/// The spreadsheet number format of a column with that many decimals.
QByteArray numberFormat(int decimals, bool grouped)
{
    QByteArray format = grouped ? "#,##0" : "0";
    if (decimals > 0)
        format += '.' + QByteArray(decimals, '0');
    return format;
}

/// Excel refuses longer cell texts.
constexpr qsizetype MaxCellText = 32767;
const QString CutMark = QStringLiteral("\u2026");

/// The text cut to fit a cell, its end marked; a surrogate pair is never split.
QString cutToCell(const QString& text)
{
    qsizetype keep = MaxCellText - CutMark.size();
    if (text[keep - 1].isHighSurrogate())
        --keep;
    return text.left(keep) + CutMark;
}

/// "A1" style reference of a 0-based sheet cell.
QString cellReference(lxw_row_t row, lxw_col_t col)
{
    QString letters;
    for (int n = int(col) + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters + QString::number(row + 1);
}

/// The application's short date format with a four-digit year: the grid's date texts.
QString shortDateFormat()
{
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

/// A date of a cell: the day (invalid for a time alone) and the seconds after midnight.
struct CellDate
{
    QDate date;
    int seconds = 0;
};

std::optional<CellDate> dateOf(const QString& text)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    // The grid writes dates in the user's short format, with the time when there is one.
    static const QString format = shortDateFormat();
    const QTime midnight(0, 0);
    if (const QDate date = QDate::fromString(text, format); date.isValid())
        return CellDate{date, 0};
    const qsizetype blank = text.lastIndexOf(QLatin1Char(' '));
    if (blank > 0) {
        const QDate date = QDate::fromString(text.left(blank), format);
        const QTime time = QTime::fromString(text.mid(blank + 1), QStringLiteral("HH:mm:ss"));
        if (date.isValid() && time.isValid())
            return CellDate{date, int(midnight.secsTo(time))};
    }
    if (const QTime time = QTime::fromString(text, QStringLiteral("HH:mm:ss")); time.isValid())
        return CellDate{QDate(), int(midnight.secsTo(time))};
    try {
        const QDateTime moment = fromOleDate(Variant(text).toDate());
        if (!moment.isValid())
            return std::nullopt;
        // Day 0 of OLE dates stands for a time without a date.
        const bool timeOnly = moment.date() == QDate(1899, 12, 30);
        return CellDate{timeOnly ? QDate() : moment.date(), int(midnight.secsTo(moment.time()))};
    } catch (const Error&) {
        return std::nullopt;
    }
}

/// The spreadsheet's date number of a day: 1 January 1900 is day 1, and the spreadsheet
/// counts a 29 February 1900 (day 60), so from 1 March 1900 on it equals the OLE date.
/// None before 1 January 1900: the spreadsheet has no such day.
std::optional<double> spreadsheetSerial(const CellDate& cell)
{
    const double time = cell.seconds / 86400.0;
    if (!cell.date.isValid())
        return time;
    static const QDate firstDay(1900, 1, 1);
    static const QDate leapDay(1900, 3, 1);
    if (cell.date < firstDay)
        return std::nullopt;
    const qint64 days = firstDay.daysTo(cell.date) + 1;
    return double(cell.date < leapDay ? days : days + 1) + time;
}

/// A date the spreadsheet cannot number, as text it shows as it stands.
QString dateText(const CellDate& cell)
{
    const QString day = cell.date.toString(QStringLiteral("yyyy-MM-dd"));
    if (cell.seconds == 0)
        return day;
    return day + u' ' + QTime(0, 0).addSecs(cell.seconds).toString(QStringLiteral("HH:mm:ss"));
}

/// Excel's column width unit is about one digit of the default font, 7 pixels at 96 DPI.
double excelWidth(int twips)
{
    return std::max(1.0, std::round((twips / 15.0 - 5.0) / 7.0 * 100.0) / 100.0);
}

/// Places after the decimal point of each exported numeric column: the grid format's
/// when it states them, else the most that the column's texts show (a declared decimal
/// column arrives typed as a whole number, its scale visible only in its values).
QList<int> columnDecimals(const FlexGrid& grid, const QList<int>& cols, const RowRange& rows)
{
    QList<int> decimals;
    for (int col : cols) {
        const int type = grid.colDataType(col);
        int places = decimalsOfFormat(grid.colFormat(col));
        if (type == FlexGrid::TypeDecimal && places < 0)
            places = 2;
        if (type == FlexGrid::TypeLong && places < 0) {
            places = 0;
            for (int row = rows.first; row <= rows.last && places < MaxDecimals; ++row)
                places = std::max(places, decimalsOfText(grid.textMatrix(row, col)));
        }
        decimals << places;
    }
    return decimals;
}

class XlsxWriter
{
public:
    explicit XlsxWriter(const QString& path, const QString& shownPath)
        : m_shownPath(shownPath)
    {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        m_workbook = workbook_new_opt(QFile::encodeName(path).constData(), &options);
        if (!m_workbook)
            fail(shownPath, QStringLiteral("cannot create the workbook"));
        m_sheet = workbook_add_worksheet(m_workbook, nullptr);
        // A constant-memory sheet keeps a temporary file that the library closes only when
        // the sheet has a row: without one (no header, no cell) every export kept a file
        // open until the program ran out of them. Row 1 at its default height is always one.
        worksheet_set_row(m_sheet, 0, LXW_DEF_ROW_HEIGHT, nullptr);
        m_header = workbook_add_format(m_workbook);
        format_set_bold(m_header);
        format_set_text_wrap(m_header);
        format_set_align(m_header, LXW_ALIGN_CENTER);
        format_set_align(m_header, LXW_ALIGN_VERTICAL_CENTER);
        m_date = workbook_add_format(m_workbook);
        format_set_num_format(m_date, "yyyy-mm-dd");
        m_dateTime = workbook_add_format(m_workbook);
        format_set_num_format(m_dateTime, "yyyy-mm-dd hh:mm:ss");
        m_time = workbook_add_format(m_workbook);
        format_set_num_format(m_time, "hh:mm:ss");
    }

    ~XlsxWriter()
    {
        if (m_workbook)
            workbook_close(m_workbook);
    }

    void columns(const FlexGrid& grid, const QList<int>& cols, const QList<int>& decimals)
    {
        for (int i = 0; i < cols.size(); ++i) {
            worksheet_set_column(m_sheet, lxw_col_t(i), lxw_col_t(i),
                                 excelWidth(grid.colWidth(cols[i])), nullptr);
            const bool whole = grid.colDataType(cols[i]) == FlexGrid::TypeLong;
            // Whole numbers (keys, counts) stay ungrouped; amounts are grouped.
            m_numberFormats << numberFormatFor(decimals[i], !whole || decimals[i] > 0);
        }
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
            if (!typedCell(grid.colDataType(col), value, sheetRow, i))
                text(sheetRow, i, value, nullptr);
        }
    }

    void close()
    {
        errno = 0;
        const lxw_error result = workbook_close(m_workbook);
        const int systemError = errno;
        m_workbook = nullptr;
        if (result == LXW_NO_ERROR)
            return;
        // The system's reason ("No space left on device") says more than the zip error.
        fail(m_shownPath, systemError != 0 ? QString::fromLocal8Bit(std::strerror(systemError))
                                           : QString::fromUtf8(lxw_strerror(result)));
    }

    /// References of the cells whose text was cut to fit.
    const QStringList& cutCells() const { return m_cutCells; }

private:
    /// Writes a number or date cell; false when the text is to be written as text.
    bool typedCell(int type, const QString& value, lxw_row_t row, int col)
    {
        if (type == FlexGrid::TypeLong || type == FlexGrid::TypeDecimal) {
            const auto number = numberOf(value);
            if (number)
                check(worksheet_write_number(m_sheet, row, lxw_col_t(col), *number,
                                             m_numberFormats[col]));
            return number.has_value();
        }
        if (type != FlexGrid::TypeDate)
            return false;
        const auto date = dateOf(value);
        if (!date)
            return false;
        const auto serial = spreadsheetSerial(*date);
        if (!serial) {
            text(row, col, dateText(*date), nullptr);
            return true;
        }
        lxw_format* format = !date->date.isValid() ? m_time
                             : date->seconds != 0  ? m_dateTime
                                                   : m_date;
        check(worksheet_write_number(m_sheet, row, lxw_col_t(col), *serial, format));
        return true;
    }

    lxw_format* numberFormatFor(int decimals, bool grouped)
    {
        const QByteArray code = numberFormat(decimals, grouped);
        lxw_format*& format = m_formatsByCode[code];
        if (!format) {
            format = workbook_add_format(m_workbook);
            format_set_num_format(format, code.constData());
        }
        return format;
    }

    void text(lxw_row_t row, int col, const QString& value, lxw_format* format)
    {
        QString fitting = value;
        if (value.size() > MaxCellText) {
            fitting = cutToCell(value);
            m_cutCells << cellReference(row, lxw_col_t(col));
        }
        check(worksheet_write_string(m_sheet, row, lxw_col_t(col), fitting.toUtf8().constData(),
                                     format));
    }

    void check(lxw_error result)
    {
        if (result != LXW_NO_ERROR)
            fail(m_shownPath, QString::fromUtf8(lxw_strerror(result)));
    }

    QString m_shownPath;
    lxw_workbook* m_workbook = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    lxw_format* m_header = nullptr;
    lxw_format* m_date = nullptr;
    lxw_format* m_dateTime = nullptr;
    lxw_format* m_time = nullptr;
    QList<lxw_format*> m_numberFormats;
    std::map<QByteArray, lxw_format*> m_formatsByCode;
    QStringList m_cutCells;
};

/// A plain number, as a numeric column or a spreadsheet writes it.
bool isPlainNumber(const QString& text)
{
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(\\d+([.,]\\d*)?|[.,]\\d+)([eE][+-]?\\d+)?$"));
    return number.match(text).hasMatch();
}

/// A cell a spreadsheet would take for a formula gets a leading apostrophe, which it
/// shows as text; numbers stay numbers.
QString neutralised(const QString& text)
{
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    if (text.isEmpty() || !formulaStarts.contains(text.front()) || isPlainNumber(text))
        return text;
    return QLatin1Char('\'') + text;
}

QString csvField(const QString& value)
{
    const QString text = neutralised(value);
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

bool writeXlsx(const FlexGrid& grid, const QString& path, const GridExporter::Progress& progress,
               QStringList* cutCells)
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
        XlsxWriter writer(part, path);
        writer.columns(grid, cols, columnDecimals(grid, cols, rows));
        if (grid.fixedRows() > 0)
            writer.header(grid, cols);
        lxw_row_t sheetRow = 1;
        for (int row = rows.first; row <= rows.last; ++row, ++sheetRow) {
            writer.row(grid, cols, row, sheetRow);
            if (progress && !progress(row - rows.first + 1, total))
                return false;
        }
        writer.close();
        if (cutCells)
            *cutCells = writer.cutCells();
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
    // The last buffered lines go out here: a failure now must not let the cut file take
    // the name (commit does not see it).
    if (!file.flush()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        fail(path, reason);
    }
    if (!file.commit())
        fail(path, file.errorString());
    return true;
}

} // namespace

bool GridExporter::write(const FlexGrid& grid, const QString& path, Format format,
                         const Progress& progress, QStringList* cutCells)
{
    if (cutCells)
        cutCells->clear();
    return format == Format::Csv ? writeCsv(grid, path, progress)
                                 : writeXlsx(grid, path, progress, cutCells);
}

GridExporter::Format GridExporter::formatOf(const QString& path)
{
    return path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive) ? Format::Csv : Format::Xlsx;
}

} // namespace kv
