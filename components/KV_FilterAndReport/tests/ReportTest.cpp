#include "Report.h"
#include "GridExporter.h"

#include <FlexGrid.h>

#include <Common.h>
#include <Error.h>
#include <ObjectFactory.h>
#include <OleDate.h>
#include <Variant.h>

#include <ScriptedDialogs.h>

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace kv {
namespace {

/// A list as the list control leaves it: header, typed columns, the key column hidden,
/// rows and the empty row for new objects.
void fillList(FlexGrid& grid)
{
    grid.setCols(6);
    grid.addItem(QStringLiteral("\tID\tName\tAmount\tCreated\tCount"), 0);
    const QString day = Variant::fromDate(toOleDate(QDate(2026, 3, 1))).toString();
    const QString moment =
        Variant::fromDate(toOleDate(QDateTime(QDate(2026, 3, 2), QTime(10, 30)))).toString();
    grid.addItem(QStringLiteral("\t1\tAnchor, large\t") + Variant(1234.5).toString() +
                 QLatin1Char('\t') + day + QStringLiteral("\t3"));
    grid.addItem(QStringLiteral("\t2\t\"Bolt\" <M8> & nut\t\t") + moment + QStringLiteral("\t"));
    grid.addItem(QString());
    grid.setFixedRows(1);
    grid.setFixedCols(1);
    grid.setColWidth(1, 0);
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
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), workbook, member});
    unzip.waitForFinished();
    return QString::fromUtf8(unzip.readAllStandardOutput());
}

/// The cell element of a reference such as "B2".
QString cellXml(const QString& sheet, const QString& ref)
{
    const QRegularExpression cell(QStringLiteral("<c r=\"%1\"[^>]*(/>|>.*?</c>)").arg(ref));
    return cell.match(sheet).captured(0);
}

QStringList leftovers(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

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
    ASSERT_TRUE(GridExporter::write(grid, path, GridExporter::Format::Xlsx));
    const QString sheet = unzipped(path, QStringLiteral("xl/worksheets/sheet1.xml"));
    const QString styles = unzipped(path, QStringLiteral("xl/styles.xml"));
    ASSERT_FALSE(sheet.isEmpty());

    // Header: Name, Count, Amount, Created, bold, and frozen below.
    EXPECT_TRUE(cellXml(sheet, QStringLiteral("A1")).contains(QStringLiteral("<t>Name</t>")));
    EXPECT_TRUE(cellXml(sheet, QStringLiteral("B1")).contains(QStringLiteral("<t>Count</t>")));
    EXPECT_TRUE(cellXml(sheet, QStringLiteral("C1")).contains(QStringLiteral("<t>Amount</t>")));
    EXPECT_TRUE(cellXml(sheet, QStringLiteral("D1")).contains(QStringLiteral("<t>Created</t>")));
    EXPECT_TRUE(cellXml(sheet, QStringLiteral("E1")).isEmpty());
    EXPECT_TRUE(sheet.contains(QStringLiteral("ySplit=\"1\"")));
    EXPECT_TRUE(sheet.contains(QStringLiteral("state=\"frozen\"")));
    EXPECT_TRUE(styles.contains(QStringLiteral("<b/>")));

    // Text as text, numbers and dates as numbers.
    EXPECT_TRUE(cellXml(sheet, QStringLiteral("A2")).contains(QStringLiteral("Anchor, large")));
    EXPECT_TRUE(cellXml(sheet, QStringLiteral("A3"))
                    .contains(QStringLiteral("\"Bolt\" &lt;M8&gt; &amp; nut")))
        << cellXml(sheet, QStringLiteral("A3")).toStdString();
    EXPECT_TRUE(cellXml(sheet, QStringLiteral("B2")).contains(QStringLiteral("<v>3</v>")));
    EXPECT_TRUE(cellXml(sheet, QStringLiteral("C2")).contains(QStringLiteral("<v>1234.5</v>")));
    EXPECT_TRUE(cellXml(sheet, QStringLiteral("D2")).contains(QStringLiteral("<v>46082</v>")));
    EXPECT_TRUE(cellXml(sheet, QStringLiteral("D3")).contains(QStringLiteral("<v>46083.4375</v>")));
    EXPECT_TRUE(cellXml(sheet, QStringLiteral("C3")).isEmpty());
    EXPECT_TRUE(styles.contains(QStringLiteral("yyyy-mm-dd")));
    // The empty row for new objects is not exported.
    EXPECT_TRUE(cellXml(sheet, QStringLiteral("A4")).isEmpty());
    // The widths follow the grid: 3000 twips is about 28 characters.
    EXPECT_TRUE(sheet.contains(
        QRegularExpression(QStringLiteral("<col min=\"1\" max=\"1\" width=\"2[78][.0-9]*\""))))
        << sheet.toStdString();
    EXPECT_EQ(leftovers(dir.path()), QStringList{QStringLiteral("list.xlsx")});
}

TEST_F(ReportTest, CsvQuotesWhatNeedsQuoting)
{
    const QString path = dir.filePath(QStringLiteral("list.csv"));
    ASSERT_TRUE(GridExporter::write(grid, path, GridExporter::formatOf(path)));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("Name,Count,Amount,Created"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("\"Anchor, large\",3,")));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("\"\"\"Bolt\"\" <M8> & nut\",,,")));
}

TEST_F(ReportTest, CancelledOrFailedExportLeavesNoFile)
{
    for (const auto format : {GridExporter::Format::Xlsx, GridExporter::Format::Csv}) {
        const QString path = dir.filePath(QStringLiteral("cancelled"));
        EXPECT_FALSE(
            GridExporter::write(grid, path, format, [](int done, int) { return done < 1; }));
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
        EXPECT_TRUE(e.description().contains(QStringLiteral("taken.xlsx")));
    }
    EXPECT_TRUE(leftovers(dir.path()).isEmpty());
    EXPECT_THROW(GridExporter::write(grid, dir.filePath(QStringLiteral("no/such/folder.xlsx")),
                                     GridExporter::Format::Xlsx),
                 Error);
}

/// Receives the files the desktop is asked to open.
class OpenedFiles : public QObject
{
    Q_OBJECT

public:
    OpenedFiles() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~OpenedFiles() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QStringList files;

public Q_SLOTS:
    void open(const QUrl& url) { files << url.toLocalFile(); }
};

TEST_F(ReportTest, ExportAsksForTheFileAndOpensIt)
{
    Common::resetForTests();
    testing::ScriptedDialogs dialogs;
    OpenedFiles opened;
    const QString target = dir.filePath(QStringLiteral("orders"));
    dialogs.queueWindow([&](QWidget& window) {
        auto& dialog = dynamic_cast<QFileDialog&>(window);
        EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(dialog.nameFilters().size(), 2);
        dialog.selectFile(target);
        return int(QDialog::Accepted);
    });
    dialogs.queueWindow([](QWidget&) { return int(QDialog::Rejected); });
    auto report = ObjectFactory::create(QStringLiteral("KV_FilterAndReport.Report"));
    ASSERT_TRUE(
        QMetaObject::invokeMethod(report.get(), "ExportGroupViewToExcel", Q_ARG(QObject*, &grid)));
    EXPECT_EQ(opened.files, QStringList{target + QStringLiteral(".xlsx")});
    EXPECT_TRUE(QFile::exists(target + QStringLiteral(".xlsx")));

    // Cancelling the file dialog writes and opens nothing.
    ASSERT_TRUE(
        QMetaObject::invokeMethod(report.get(), "ExportGroupViewToExcel", Q_ARG(QObject*, &grid)));
    EXPECT_EQ(opened.files.size(), 1);
    Common::resetForTests();
}

} // namespace
} // namespace kv

#include "ReportTest.moc"
