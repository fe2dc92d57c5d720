/*
 * Prepares the database and global state that the list-view tests share. SetUp resets the static
 * state of Common, MetaData and Permissions, creates a temporary database for the engine chosen by
 * engine(), registers a DataService for it, signs in as Administrator and runs the demo's
 * Setup.sql. loadMetadata, called afterwards, builds start and application folders in the
 * temporary directory and registers a freshly initialized MetaData. Further helpers run SQL, build
 * GroupView instances, switch to a plain user, capture the texts of shown windows and read grid
 * columns. TearDown releases objects and resets the statics, with the database released last.
 */
#include "ListFixture.h"

#include "FlexGrid.h"
#include "GroupView.h"

#include <Common.h>
#include <DataService.h>
#include <MetaData.h>
#include <Permissions.h>
#include <Recordset.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QTextEdit>

namespace kv::testing {

namespace {

// The old target is removed first because QFile::copy does not overwrite an existing file; a
// failed copy ends the calling helper through ASSERT.
void copyFile(const QString& from, const QString& to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    QFile::remove(to);
    ASSERT_TRUE(QFile::copy(from, to)) << from.toStdString();
}

// The file is truncated and the text is written as UTF-8; missing parent folders are created
// first.
void writeFile(const QString& path, const QString& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

// An unreadable file yields an empty string, so a missing Setup.sql runs as an empty script.
QString readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// Returns the Error the call throws, or Error(0, {}) when it throws none; any other exception
// propagates.
Error errorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Error& e) {
        return e;
    }
    return Error(0, {});
}

void ListFixture::SetUp()
{
    Common::resetForTests();
    MetaData::resetForTests();
    Permissions::resetForTests();
    ASSERT_TRUE(dir.isValid());
    database = std::make_unique<TempDatabase>(engine());
    service = std::make_shared<DataService>();
    service->setConnectionString(QString(), database->connectionString());
    Common::setServiceReference(QStringLiteral("DataService"), service);
    Common::setSystemValue(QStringLiteral("ApplicationTitle"),
                           QString::fromLatin1(ApplicationTitle));
    Common::setSystemValue(QStringLiteral("CurrentUser"), QStringLiteral("Administrator"));
    // CurrentUserID is read before Setup.sql runs, so it comes from what the fresh database
    // already holds; with no Administrator row, scalar yields null.
    Common::setSystemValue(
        QStringLiteral("CurrentUserID"),
        scalar(QStringLiteral("SELECT ID FROM UserInfo WHERE Login = 'Administrator'")));
    runScript(readFile(QStringLiteral(KV_DEMO_DIR "/database/Setup.sql")));
}

// Objects holding the service or metadata go first, then the static state; the database is
// released last, after everything that was given its connection string.
void ListFixture::TearDown()
{
    metaData.reset();
    service.reset();
    Common::resetForTests();
    MetaData::resetForTests();
    Permissions::resetForTests();
    database.reset();
}

void ListFixture::loadMetadata(const QString& applicationXml)
{
    const QString start = dir.filePath(QStringLiteral("start"));
    const QString app = dir.filePath(QStringLiteral("app"));
    copyFile(QStringLiteral(KV_SYSTEM_XML), start + QStringLiteral("/metadata/System.xml"));
    // An empty argument copies every XML file of the demo; otherwise the given text becomes
    // Information.xml, alongside a Localization.xml that has no strings.
    if (applicationXml.isEmpty()) {
        // Every file of the demo's metadata: Information.xml names its includes.
        const QDir demo(QStringLiteral(KV_DEMO_DIR "/metadata"));
        for (const QString& name : demo.entryList({QStringLiteral("*.xml")}, QDir::Files))
            copyFile(demo.filePath(name), app + QStringLiteral("/metadata/") + name);
    } else {
        writeFile(app + QStringLiteral("/metadata/Information.xml"), applicationXml);
        writeFile(app + QStringLiteral("/metadata/Localization.xml"),
                  QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<MetaStorage><Strings/></MetaStorage>\n"));
    }
    // Both paths are in place before the MetaData object is created and initialized.
    Common::setSystemValue(QStringLiteral("StartPath"), start);
    Common::setSystemValue(QStringLiteral("ApplicationPath"), app);
    metaData = std::make_shared<MetaData>();
    ASSERT_NO_THROW(metaData->Initialize());
    Common::setServiceReference(QStringLiteral("MetaData"), metaData);
}

void ListFixture::runScript(const QString& script)
{
    service->ExecuteScript(script);
}

void ListFixture::run(const QString& sql, std::initializer_list<Variant> parameters)
{
    VariantArray array;
    array.items.assign(parameters.begin(), parameters.end());
    // Without parameters, Variant::missing is passed rather than an empty array; the result is
    // discarded.
    service->ExecuteSQL(sql, parameters.size() ? Variant(std::move(array)) : Variant::missing());
}

Variant ListFixture::scalar(const QString& sql)
{
    auto rs = service->ExecuteSQL(sql);
    // The first column of the first row, or null when the query returns no rows.
    return rs->IsEOF() ? Variant::null() : rs->Fields(0).Value();
}

std::unique_ptr<GroupView> ListFixture::makeView(const QString& classView, const QString& className)
{
    auto view = std::make_unique<GroupView>();
    view->setClassViewName(classView);
    view->setClassName(className);
    view->resize(900, 500);
    return view;
}

void ListFixture::actAsPlainUser()
{
    // Adds an enabled user named clerk with an empty password hash, then makes it the current user
    // by login and ID.
    run(QStringLiteral("INSERT INTO UserInfo (Login, PasswordHash, Enabled, AuditEnabled, "
                       "LastPasswordChangeDateTime) VALUES ('clerk', '', 1, 1, getdate())"));
    Common::setSystemValue(QStringLiteral("CurrentUser"), QStringLiteral("clerk"));
    Common::setSystemValue(QStringLiteral("CurrentUserID"),
                           scalar(QStringLiteral("SELECT ID FROM UserInfo WHERE Login = 'clerk'")));
    Permissions::resetForTests();
}

// A capturing Dialogs is installed only for the duration of the call; the fixture's own dialogs
// are restored both on return and before an exception is rethrown.
QStringList ListFixture::shownErrors(const std::function<void()>& call)
{
    /// Records the texts of every window shown and closes it.
    class Capturing : public Dialogs
    {
    public:
        // Each window adds one entry: its label texts, then its text-edit contents, joined by line
        // breaks; 0 is returned as the window's result.
        int exec(QWidget& window) override
        {
            QStringList parts;
            for (const QLabel* label : window.findChildren<QLabel*>())
                parts << label->text();
            for (const QTextEdit* edit : window.findChildren<QTextEdit*>())
                parts << edit->toPlainText();
            texts << parts.join(QLatin1Char('\n'));
            return 0;
        }
        // Error windows wait modeless; they are captured the same way.
        int wait(QWidget& window) override { return exec(window); }
        QStringList texts;
    } capturing;
    Dialogs::setInstance(&capturing);
    try {
        call();
    } catch (...) {
        Dialogs::setInstance(&dialogs);
        throw;
    }
    Dialogs::setInstance(&dialogs);
    return capturing.texts;
}

QStringList ListFixture::column(const GroupView& view, int col)
{
    QStringList texts;
    const FlexGrid& grid = view.grid();
    // Skips the fixed rows and the last row: with 1 fixed row and 5 rows in all, rows 1 to 3 are
    // read.
    for (int row = grid.fixedRows(); row < grid.rows() - 1; ++row)
        texts << grid.textMatrix(row, col);
    return texts;
}

} // namespace kv::testing
