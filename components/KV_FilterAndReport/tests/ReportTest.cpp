/*
 * Tests the list export: GridExporter::write turns a FlexGrid into a workbook or a CSV file, and
 * the Report object's ExportGroupViewToExcel asks for a file name, writes it with a titled
 * progress window and opens the result. fillList builds the list every test starts from. unzipped,
 * cellXml and numberFormatOf read the saved workbook back as XML text. leftovers and openFileCount
 * check that no file is left behind or left open. The last test replaces the file dialog, the
 * desktop's file opening and progress windows with recorders, so the whole interactive path runs
 * without a user.
 */
#include "Report.h"
#include "GridExporter.h"

#include <FlexGrid.h>

#include <Common.h>
#include <Error.h>
#include <ObjectFactory.h>
#include <OleDate.h>
#include <Variant.h>

#include <ScriptedDialogs.h>
#include <SmallDisk.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace kv {
namespace {

/// A list as the list control leaves it: header, typed columns, the key column hidden,
/// rows and the empty row for new objects.
void fillList(FlexGrid& grid)
{
    // Column 0 becomes the fixed row-header column; columns 1 to 5 hold ID, Name, Amount, Created
    // and Count. Each item's leading tab leaves column 0 empty.
    grid.setCols(6);
    grid.addItem(QStringLiteral("\tID\tName\tAmount\tCreated\tCount"), 0);
    // Dates go in as the text of OLE date variants, the form the list itself shows them in.
    const QString day = Variant::fromDate(toOleDate(QDate(2026, 3, 1))).toString();
    const QString moment =
        Variant::fromDate(toOleDate(QDateTime(QDate(2026, 3, 2), QTime(10, 30)))).toString();
    grid.addItem(QStringLiteral("\t1\tAnchor, large\t") + Variant(1234.5).toString() +
                 QLatin1Char('\t') + day + QStringLiteral("\t3"));
    // Row 2 leaves Amount and Count empty and puts quotes, angle brackets and an ampersand in its
    // name, to exercise XML escaping and CSV quoting.
    grid.addItem(QStringLiteral("\t2\t\"Bolt\" <M8> & nut\t\t") + moment + QStringLiteral("\t"));
    // The empty row for new objects, which the export must skip.
    grid.addItem(QString());
    grid.setFixedRows(1);
    grid.setFixedCols(1);
    // Width 0 hides the key column, so the export leaves it out.
    grid.setColWidth(1, 0);
    // These 3000 twips are checked against the first column's width in the workbook.
    grid.setColWidth(2, 3000);
    grid.setColDataType(2, FlexGrid::TypeString);
    grid.setColDataType(3, FlexGrid::TypeDecimal);
    grid.setColFormat(3, QStringLiteral("#,###.##"));
    grid.setColDataType(4, FlexGrid::TypeDate);
    grid.setColDataType(5, FlexGrid::TypeLong);
    // The user dragged Count before Amount.
    grid.moveColumn(5, 3);
}

/// One file of a workbook, read with unzip.
QString unzipped(const QString& workbook, const QString& member)
{
    // unzip -p prints the member to standard output. If unzip is missing or the member is absent,
    // the result is empty.
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), workbook, member});
    unzip.waitForFinished();
    return QString::fromUtf8(unzip.readAllStandardOutput());
}

/// The cell element of a reference such as "B2".
QString cellXml(const QString& sheet, const QString& ref)
{
    // Matches either a self-closing cell or one with content, lazily up to its own </c>. No match
    // gives an empty string, which the tests use to assert that a cell is absent.
    const QRegularExpression cell(QStringLiteral("<c r=\"%1\"[^>]*(/>|>.*?</c>)").arg(ref));
    return cell.match(sheet).captured(0);
}

// The files left in a folder, hidden ones included, so that temporary files with dotted names are
// caught too.
QStringList leftovers(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Each test gets a fresh temporary folder, removed afterwards, and a freshly filled grid.
class ReportTest : public ::testing::Test
{
protected:
    void SetUp() override { fillList(grid); }

    QTemporaryDir dir;
    FlexGrid grid;
};

TEST_F(ReportTest, WorkbookHoldsTheVisibleColumnsTypedWithABoldFrozenHeader)
{
    const QString path = dir.filePath(QStringLiteral("list.xlsx"));
    // The format is given explicitly here; the path's extension does not choose it.
    ASSERT_TRUE(GridExporter::write(grid, path, GridExporter::Format::Xlsx));
    const QString sheet = unzipped(path, QStringLiteral("xl/worksheets/sheet1.xml"));
    const QString styles = unzipped(path, QStringLiteral("xl/styles.xml"));
    ASSERT_FALSE(sheet.isEmpty());

    // Header: Name, Count, Amount, Created, bold, and frozen below.
    EXPECT_TRUE(cellXml(sheet, QStringLiteral("A1")).contains(QStringLiteral("<t>Name</t>")));
    // Count is in B because the column was moved before Amount.
    EXPECT_TRUE(cellXml(sheet, QStringLiteral("B1")).contains(QStringLiteral("<t>Count</t>")));
    EXPECT_TRUE(cellXml(sheet, QStringLiteral("C1")).contains(QStringLiteral("<t>Amount</t>")));
    EXPECT_TRUE(cellXml(sheet, QStringLiteral("D1")).contains(QStringLiteral("<t>Created</t>")));
    // E1 is absent because only four columns are visible; the hidden ID column takes no place.
    EXPECT_TRUE(cellXml(sheet, QStringLiteral("E1")).isEmpty());
    // ySplit="1" with the frozen state keeps the header row fixed while scrolling.
    EXPECT_TRUE(sheet.contains(QStringLiteral("ySplit=\"1\"")));
    EXPECT_TRUE(sheet.contains(QStringLiteral("state=\"frozen\"")));
    EXPECT_TRUE(styles.contains(QStringLiteral("<b/>")));

    // Text as text, numbers and dates as numbers.
    EXPECT_TRUE(cellXml(sheet, QStringLiteral("A2")).contains(QStringLiteral("Anchor, large")));
    // The cell must hold the name XML-escaped, with the quotes left as they are.
    EXPECT_TRUE(cellXml(sheet, QStringLiteral("A3"))
                    .contains(QStringLiteral("\"Bolt\" &lt;M8&gt; &amp; nut")))
        << cellXml(sheet, QStringLiteral("A3")).toStdString();
    // The Count column is typed as a number, so the cell holds a numeric value rather than text.
    EXPECT_TRUE(cellXml(sheet, QStringLiteral("B2")).contains(QStringLiteral("<v>3</v>")));
    EXPECT_TRUE(cellXml(sheet, QStringLiteral("C2")).contains(QStringLiteral("<v>1234.5</v>")));
    // The Created day goes in as a day number. D3, one day later at 10:30, adds 10.5/24 = 0.4375.
    EXPECT_TRUE(cellXml(sheet, QStringLiteral("D2")).contains(QStringLiteral("<v>46082</v>")));
    EXPECT_TRUE(cellXml(sheet, QStringLiteral("D3")).contains(QStringLiteral("<v>46083.4375</v>")));
    // The empty Amount of row 3 produces no cell element at all.
    EXPECT_TRUE(cellXml(sheet, QStringLiteral("C3")).isEmpty());
    EXPECT_TRUE(styles.contains(QStringLiteral("yyyy-mm-dd")));
    // The empty row for new objects is not exported.
    EXPECT_TRUE(cellXml(sheet, QStringLiteral("A4")).isEmpty());
    // The widths follow the grid: 3000 twips is about 28 characters.
    EXPECT_TRUE(sheet.contains(
        QRegularExpression(QStringLiteral("<col min=\"1\" max=\"1\" width=\"2[78][.0-9]*\""))))
        << sheet.toStdString();
    // Only the workbook remains, so no temporary file survives a successful write.
    EXPECT_EQ(leftovers(dir.path()), QStringList{QStringLiteral("list.xlsx")});
}

TEST_F(ReportTest, CsvQuotesWhatNeedsQuoting)
{
    const QString path = dir.filePath(QStringLiteral("list.csv"));
    // formatOf chooses CSV from the ".csv" extension.
    ASSERT_TRUE(GridExporter::write(grid, path, GridExporter::formatOf(path)));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The file must begin with this fixed three-byte prefix; the lines are read after skipping it.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // Lines end with CR LF.
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("Name,Count,Amount,Created"));
    // The comma in the name forces quotes; Count comes before Amount as in the grid.
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("\"Anchor, large\",3,")));
    // Embedded quotes are doubled inside a quoted field, while < > & stay as they are. The empty
    // Count and Amount follow as empty fields.
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("\"\"\"Bolt\"\" <M8> & nut\",,,")));
}

TEST_F(ReportTest, CancelledOrFailedExportLeavesNoFile)
{
    for (const auto format : {GridExporter::Format::Xlsx, GridExporter::Format::Csv}) {
        // The path has no extension, so only the format argument decides what is written.
        const QString path = dir.filePath(QStringLiteral("cancelled"));
        EXPECT_FALSE(
            GridExporter::write(grid, path, format, [](int done, int) { return done < 1; }));
        // A cancelled export must leave neither a partial nor a temporary file.
        EXPECT_TRUE(leftovers(dir.path()).isEmpty())
            << leftovers(dir.path()).join(u' ').toStdString();
    }
    // A folder already holds the name: the error names the file; nothing stays behind.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("taken.xlsx")));
    const QString taken = dir.filePath(QStringLiteral("taken.xlsx"));
    try {
        GridExporter::write(grid, taken, GridExporter::Format::Xlsx);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        // The error description must name the file that could not be written.
        EXPECT_TRUE(e.description().contains(QStringLiteral("taken.xlsx")));
    }
    EXPECT_TRUE(leftovers(dir.path()).isEmpty());
    // A missing parent folder must raise Error rather than return false.
    EXPECT_THROW(GridExporter::write(grid, dir.filePath(QStringLiteral("no/such/folder.xlsx")),
                                     GridExporter::Format::Xlsx),
                 Error);
}

// Counts this process's open descriptors through /proc/self/fd, so the check relies on a
// Linux-style /proc.
int openFileCount()
{
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)
                   .size());
}

TEST_F(ReportTest, ExportsKeepNoFileOpen)
{
    // Lists with nothing to write (no header, no non-empty cell), written, cancelled or
    // refused, then a usual one: none may leave a file open behind it.
    FlexGrid empty;
    // Two columns, both of width 0, and no fixed row: nothing visible and no header to write.
    empty.setCols(2);
    empty.setRows(2);
    empty.setFixedRows(0);
    empty.setColWidth(0, 0);
    empty.setColWidth(1, 0);
    FlexGrid headerless;
    fillList(headerless);
    // Data without a header row, used for the cancelled case.
    headerless.setFixedRows(0);
    const int before = openFileCount();
    // Twenty rounds of six writes each, so a descriptor leaked by any one path shows up as a
    // difference in the count.
    for (int round = 0; round < 20; ++round) {
        for (const auto format : {GridExporter::Format::Xlsx, GridExporter::Format::Csv}) {
            const QString path = dir.filePath(QStringLiteral("list"));
            // A list with nothing to write still counts as a successful export.
            EXPECT_TRUE(GridExporter::write(empty, path, format));
            EXPECT_FALSE(GridExporter::write(headerless, path, format,
                                             [](int done, int) { return done < 1; }));
            EXPECT_TRUE(GridExporter::write(grid, path, format));
        }
    }
    EXPECT_EQ(openFileCount(), before);
}

TEST_F(ReportTest, ExportOnAFullDiskLeavesNoFileAndSaysWhy)
{
    KV_ON_SMALL_DISK(256);
    const QString folder = testing::SmallDisk::folder();
    for (const auto format : {GridExporter::Format::Xlsx, GridExporter::Format::Csv}) {
        const QString path =
            folder + (format == GridExporter::Format::Xlsx ? QStringLiteral("/list.xlsx")
                                                           : QStringLiteral("/list.csv"));
        SCOPED_TRACE(path.toStdString());
        // The disk is filled again before each format so that each write meets no free space.
        testing::SmallDisk::fill();
        QString message;
        try {
            GridExporter::write(grid, path, format);
        } catch (const Error& e) {
            message = e.description();
        }
        // The message starts with the path and ": ", then carries the system's text for "no space
        // left on device".
        EXPECT_TRUE(message.startsWith(path + QStringLiteral(": ")));
        EXPECT_TRUE(message.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
            << message.toStdString();
        // Only the filler file stays; the failed write removed whatever it had started.
        EXPECT_EQ(leftovers(folder), QStringList{QStringLiteral("filler")});
        testing::SmallDisk::release();
        // After the space is freed the same write succeeds, showing that the failure came from the
        // full disk.
        EXPECT_TRUE(GridExporter::write(grid, path, format));
        EXPECT_EQ(leftovers(folder), QStringList{QFileInfo(path).fileName()});
        // Removed so the next format starts with only the filler present.
        QFile::remove(path);
    }
}

/// A grid of one column of the given type holding the texts, below a header "Value".
void fillColumn(FlexGrid& grid, int type, const QStringList& texts)
{
    // Column 0 is the fixed header column; column 1 holds the values.
    grid.setCols(2);
    grid.addItem(QStringLiteral("\tValue"), 0);
    for (const QString& text : texts)
        grid.addItem(QStringLiteral("\t") + text);
    grid.setFixedRows(1);
    grid.setFixedCols(1);
    grid.setColDataType(1, type);
    // The format is cleared so that the type and the texts alone decide, unless the caller sets
    // one afterwards.
    grid.setColFormat(1, QString());
}

/// The number format code of a cell's style (its "s" attribute) in styles.xml.
QString numberFormatOf(const QString& sheet, const QString& styles, const QString& ref)
{
    // A cell without an s attribute gives an empty capture, and toInt turns that into 0, the first
    // cell format.
    const QRegularExpression styleIndex(QStringLiteral(" s=\"(\\d+)\""));
    const int index = styleIndex.match(cellXml(sheet, ref)).captured(1).toInt();
    // Only the cellXfs section is searched, so xf entries listed before it are not counted.
    const QString cellXfs = styles.mid(styles.indexOf(QStringLiteral("<cellXfs")));
    const QRegularExpression xf(QStringLiteral("<xf [^>]*numFmtId=\"(\\d+)\""));
    auto matches = xf.globalMatch(cellXfs);
    // Skips index matches, so the next match is the cell's own xf entry.
    for (int i = 0; i < index && matches.hasNext(); ++i)
        matches.next();
    if (!matches.hasNext())
        return {};
    const QString id = matches.next().captured(1);
    // Ids 0 to 4 are built-in formats without a numFmt element, so they are mapped to their codes
    // here. Any other id is looked up among the custom numFmt elements.
    if (id == QLatin1String("0"))
        return QStringLiteral("General");
    if (id == QLatin1String("1"))
        return QStringLiteral("0");
    if (id == QLatin1String("2"))
        return QStringLiteral("0.00");
    if (id == QLatin1String("3"))
        return QStringLiteral("#,##0");
    if (id == QLatin1String("4"))
        return QStringLiteral("#,##0.00");
    const QRegularExpression custom(
        QStringLiteral("<numFmt numFmtId=\"%1\" formatCode=\"([^\"]*)\"").arg(id));
    return custom.match(styles).captured(1);
}

TEST_F(ReportTest, NumbersShowTheDecimalsOfTheirColumn)
{
    struct Case
    {
        int type;
        QString format;
        QStringList texts;
        QString expected;
    };
    // Per case: a whole-number column whose text holds two decimals gets two decimals, one holding
    // only whole numbers gets "0", an explicit format is kept, and "#,###.##" becomes "#,##0.00".
    const Case cases[] = {
        // A declared decimal (numeric(10,2), money) arrives typed as a whole number.
        {FlexGrid::TypeLong, {}, {QStringLiteral("12.34"), QStringLiteral("5")}, "#,##0.00"},
        {FlexGrid::TypeLong, {}, {QStringLiteral("7"), QStringLiteral("1250")}, "0"},
        {FlexGrid::TypeLong, QStringLiteral("#,##0.000"), {QStringLiteral("1.5")}, "#,##0.000"},
        {FlexGrid::TypeDecimal, QStringLiteral("#,###.##"), {QStringLiteral("3.25")}, "#,##0.00"},
    };
    for (const Case& c : cases) {
        // A fresh grid for each case; every case overwrites the same workbook path.
        FlexGrid column;
        fillColumn(column, c.type, c.texts);
        column.setColFormat(1, c.format);
        const QString path = dir.filePath(QStringLiteral("numbers.xlsx"));
        ASSERT_TRUE(GridExporter::write(column, path, GridExporter::Format::Xlsx));
        const QString sheet = unzipped(path, QStringLiteral("xl/worksheets/sheet1.xml"));
        const QString styles = unzipped(path, QStringLiteral("xl/styles.xml"));
        // The value is written exactly as the grid's text shows it.
        EXPECT_TRUE(cellXml(sheet, QStringLiteral("A2"))
                        .contains(QStringLiteral("<v>") + c.texts[0] + QStringLiteral("</v>")))
            << cellXml(sheet, QStringLiteral("A2")).toStdString();
        EXPECT_EQ(numberFormatOf(sheet, styles, QStringLiteral("A2")), c.expected)
            << c.texts.join(u' ').toStdString();
    }
}

TEST_F(ReportTest, OverlongTextIsCutMarkedAndReportedWhileTheRestIsWritten)
{
    // Row 1, column 2 is the Name cell, which lands in A2; 40003 characters exceed the 32767 that
    // a cell can hold.
    grid.setTextMatrix(1, 2, QString(40000, u'x') + QStringLiteral("end"));
    // A surrogate pair straddling the limit is kept whole or dropped whole.
    grid.setTextMatrix(2, 2, QString(32765, u'y') + QStringLiteral("\U0001F600 tail"));
    const QString path = dir.filePath(QStringLiteral("long.xlsx"));
    QStringList cut;
    // No progress callback; cut collects the references of the shortened cells in row order.
    ASSERT_TRUE(GridExporter::write(grid, path, GridExporter::Format::Xlsx, {}, &cut));
    EXPECT_EQ(cut, (QStringList{QStringLiteral("A2"), QStringLiteral("A3")}));
    const QString sheet = unzipped(path, QStringLiteral("xl/worksheets/sheet1.xml"));
    const QRegularExpression texts(QStringLiteral("<t[^>]*>([^<]*)</t>"));
    QStringList longTexts;
    for (auto m = texts.globalMatch(sheet); m.hasNext();) {
        const QString t = m.next().captured(1);
        // Only the two cut texts are longer than 1000 characters.
        if (t.size() > 1000)
            longTexts << t;
    }
    ASSERT_EQ(longTexts.size(), 2);
    for (const QString& t : longTexts) {
        EXPECT_LE(t.size(), 32767);
        EXPECT_GE(t.size(), 32766);
        EXPECT_TRUE(t.endsWith(QStringLiteral("\u2026")));
        // The character before the ellipsis must not be half of a pair.
        EXPECT_FALSE(t.at(t.size() - 2).isHighSurrogate());
    }
    // The other cells of those rows are there.
    EXPECT_TRUE(cellXml(sheet, QStringLiteral("B2")).contains(QStringLiteral("<v>3</v>")));
    EXPECT_TRUE(cellXml(sheet, QStringLiteral("D3")).contains(QStringLiteral("<v>")));
    EXPECT_EQ(leftovers(dir.path()), QStringList{QStringLiteral("long.xlsx")});
}

TEST_F(ReportTest, DatesBeforeMarch1900ShowTheirOwnDayInASpreadsheet)
{
    // The date text exactly as a list shows it.
    const auto dayText = [](QDate date) { return Variant::fromDate(toOleDate(date)).toString(); };
    FlexGrid column;
    fillColumn(column, FlexGrid::TypeDate,
               {dayText(QDate(1900, 1, 1)), dayText(QDate(1900, 2, 28)), dayText(QDate(1900, 3, 1)),
                dayText(QDate(2026, 3, 1)), dayText(QDate(1899, 12, 31)),
                dayText(QDate(1812, 9, 7))});
    const QString path = dir.filePath(QStringLiteral("dates.xlsx"));
    ASSERT_TRUE(GridExporter::write(column, path, GridExporter::Format::Xlsx));
    const QString sheet = unzipped(path, QStringLiteral("xl/worksheets/sheet1.xml"));
    // The spreadsheet counts 1 January 1900 as day 1 and has a 29 February 1900.
    EXPECT_TRUE(cellXml(sheet, QStringLiteral("A2")).contains(QStringLiteral("<v>1</v>")));
    EXPECT_TRUE(cellXml(sheet, QStringLiteral("A3")).contains(QStringLiteral("<v>59</v>")));
    // 61 rather than 60, because day 60 is the spreadsheet's 29 February 1900.
    EXPECT_TRUE(cellXml(sheet, QStringLiteral("A4")).contains(QStringLiteral("<v>61</v>")));
    EXPECT_TRUE(cellXml(sheet, QStringLiteral("A5")).contains(QStringLiteral("<v>46082</v>")));
    // Days it cannot number are text.
    EXPECT_TRUE(cellXml(sheet, QStringLiteral("A6")).contains(QStringLiteral(">1899-12-31</t>")))
        << cellXml(sheet, QStringLiteral("A6")).toStdString();
    // Days before the first numbered day are written as ISO text.
    EXPECT_TRUE(cellXml(sheet, QStringLiteral("A7")).contains(QStringLiteral(">1812-09-07</t>")));
}

TEST_F(ReportTest, CsvNeutralisesFormulaTextAndKeepsNumbers)
{
    FlexGrid column;
    fillColumn(column, FlexGrid::TypeString,
               {QStringLiteral("=HYPERLINK(\"http://x\",\"y\")"), QStringLiteral("+1+2"),
                QStringLiteral("-2+3"), QStringLiteral("@SUM(A1)"), QStringLiteral("\rx"),
                QStringLiteral("-12.5"), QStringLiteral("+7"), QStringLiteral("a=b")});
    const QString path = dir.filePath(QStringLiteral("list.csv"));
    ASSERT_TRUE(GridExporter::write(column, path, GridExporter::Format::Csv));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines =
        QString::fromUtf8(file.readAll().mid(3)).split(QStringLiteral("\r\n"));
    // Text starting with =, +, -, @ or a carriage return gets a leading apostrophe, while pure
    // numbers such as -12.5 and +7 keep their form. Quoting comes after prefixing, for quotes or a
    // CR. The final empty entry comes from the trailing CR LF.
    const QStringList expected = {
        QStringLiteral("Value"),     QStringLiteral("\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""),
        QStringLiteral("'+1+2"),     QStringLiteral("'-2+3"),
        QStringLiteral("'@SUM(A1)"), QStringLiteral("\"'\rx\""),
        QStringLiteral("-12.5"),     QStringLiteral("+7"),
        QStringLiteral("a=b"),       QString(),
    };
    EXPECT_EQ(lines, expected);
}

/// Receives the files the desktop is asked to open.
class OpenedFiles : public QObject
{
    Q_OBJECT

public:
    // Routes every file: URL opened through QDesktopServices to open(), so nothing is launched;
    // the destructor removes the route.
    OpenedFiles() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~OpenedFiles() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QStringList files;

public Q_SLOTS:
    void open(const QUrl& url) { files << url.toLocalFile(); }
};

/// Records the titles given to progress windows.
class ProgressTitles : public QObject
{
public:
    // An application-wide filter sees the events of every object, including progress dialogs
    // created deep inside the export.
    ProgressTitles() { qApp->installEventFilter(this); }
    ~ProgressTitles() override { qApp->removeEventFilter(this); }
    QStringList titles;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WindowTitleChange && qobject_cast<QProgressDialog*>(watched))
            titles << static_cast<QWidget*>(watched)->windowTitle();
        // Returns false so that no event is ever consumed; the filter only watches.
        return false;
    }
};

TEST_F(ReportTest, ExportAsksForTheFileAndOpensIt)
{
    Common::resetForTests();
    // Each queued function answers one window that the export opens, in order, with the dialog
    // result it returns. messages() records the message boxes shown.
    testing::ScriptedDialogs dialogs;
    OpenedFiles opened;
    ProgressTitles progress;
    // The list inside the program's main window, as the shell shows it.
    QMainWindow mainWindow;
    mainWindow.setWindowTitle(QStringLiteral("KV_Application"));
    auto* area = new QMdiArea;
    mainWindow.setCentralWidget(area);
    auto* listWindow = new QWidget;
    auto* listGrid = new FlexGrid;
    fillList(*listGrid);
    (new QVBoxLayout(listWindow))->addWidget(listGrid);
    // The sub-window title becomes the suggested file name, with ':' as '_', and the title of the
    // progress window and of any message.
    area->addSubWindow(listWindow)->setWindowTitle(QStringLiteral("Orders: list"));
    // The target has no extension; the export is expected to add ".xlsx".
    const QString target = dir.filePath(QStringLiteral("orders"));
    dialogs.queueWindow([&](QWidget& window) {
        auto& dialog = dynamic_cast<QFileDialog&>(window);
        EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(dialog.nameFilters().size(), 2);
        EXPECT_EQ(QFileInfo(dialog.selectedFiles().value(0)).fileName(),
                  QStringLiteral("Orders_ list.xlsx"));
        dialog.selectFile(target);
        return int(QDialog::Accepted);
    });
    // This answer is consumed by the second call below, which cancels its file dialog.
    dialogs.queueWindow([](QWidget&) { return int(QDialog::Rejected); });
    auto report = ObjectFactory::create(QStringLiteral("KV_FilterAndReport.Report"));
    // invokeMethod returns true only when the method is found and called; the grid is passed as a
    // plain QObject pointer.
    ASSERT_TRUE(QMetaObject::invokeMethod(report.get(), "ExportGroupViewToExcel",
                                          Q_ARG(QObject*, listGrid)));
    EXPECT_EQ(opened.files, QStringList{target + QStringLiteral(".xlsx")});
    EXPECT_TRUE(QFile::exists(target + QStringLiteral(".xlsx")));
    // Exactly one progress window was titled, with the list's sub-window title.
    EXPECT_EQ(progress.titles, QStringList{QStringLiteral("Orders: list")});
    EXPECT_TRUE(dialogs.messages().isEmpty());

    // Cancelling the file dialog writes and opens nothing.
    ASSERT_TRUE(QMetaObject::invokeMethod(report.get(), "ExportGroupViewToExcel",
                                          Q_ARG(QObject*, listGrid)));
    // The count stays at one, so the cancelled call opened nothing.
    EXPECT_EQ(opened.files.size(), 1);

    // A cell cut to fit is named once, in one message.
    listGrid->setTextMatrix(1, 2, QString(40000, u'x'));
    // Both Name cells, A2 and A3, now exceed the cell limit.
    listGrid->setTextMatrix(2, 2, QString(40000, u'z'));
    dialogs.queueWindow([&](QWidget& window) {
        dynamic_cast<QFileDialog&>(window).selectFile(target);
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(QMetaObject::invokeMethod(report.get(), "ExportGroupViewToExcel",
                                          Q_ARG(QObject*, listGrid)));
    // One message names both cells, instead of one message per cell.
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages()[0].text.endsWith(QStringLiteral("A2, A3")))
        << dialogs.messages()[0].text.toStdString();
    EXPECT_EQ(dialogs.messages()[0].title, QStringLiteral("Orders: list"));
    EXPECT_EQ(opened.files.size(), 2);
    Common::resetForTests();
}

} // namespace
} // namespace kv

#include "ReportTest.moc"
