/*
 * Runs the whole application startup against a temporary application folder and a test database.
 * SetUp resets the process-wide singletons, registers the real metadata class, writes metadata
 * files and a splash picture, fills the program object and queues scripted handlers for shown
 * windows. prv_Dispatch sends message windows into errors and answers login forms from the logins
 * queue, cancelling when it is empty. run builds the $-separated command line; scalar and its
 * helpers query the database through a DataService made on first use, and TearDown destroys
 * windows and resets state again.
 */
#include "StartupFixture.h"

#include <Common.h>
#include <DataService.h>
#include <MetaData.h>
#include <ObjectFactory.h>
#include <Permissions.h>
#include <Recordset.h>
#include <Security.h>
#include <SecurityHost.h>
#include <frmLogin.h>
#include <frmMain.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

namespace kv::testing {

namespace {

/// Enough for every test: the windows that are not shown stay queued.
constexpr int ScriptedWindows = 40;

// An ASSERT inside a helper returning void ends only this helper, not the test calling it.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

void resetProcessState()
{
    Common::resetForTests();
    MetaData::resetForTests();
    Security::resetForTests();
    Permissions::resetForTests();
    SecurityHost::setInstance(nullptr);
}

} // namespace

void StartupFixture::SetUp()
{
    // Reset first, so state left by an earlier test cannot reach this one.
    resetProcessState();
    // Other fixtures of this program put a metadata double under the ProgID.
    ObjectFactory::registerClass(QStringLiteral("KV_SystemData.MetaData"),
                                 [] { return std::make_shared<MetaData>(); });
    // The data service registers its ProgID when its library is loaded.
    ASSERT_TRUE(ObjectFactory::isRegistered(QStringLiteral("KV_DataService.DataService")));
    prv_WriteApplication();
    program.setProperty("Major", 1);
    program.setProperty("Minor", 4);
    program.setProperty("Revision", 7);
    program.setProperty("Path", dir.filePath(QStringLiteral("bin")));
    program.setProperty("EXEName", QStringLiteral("KV_Application"));
    program.setProperty("Title", QStringLiteral("KV_Application"));
    program.setProperty("PrevInstance", false);
    // The start form passed to the run is taken from the fixture's start form; a test can change
    // this before calling run.
    startFormArgument = startForm;
    // Each queued handler routes the window it receives through prv_Dispatch; handlers not used
    // stay queued.
    for (int i = 0; i < ScriptedWindows; ++i)
        dialogs.queueWindow([this](QWidget& window) { return prv_Dispatch(window); });
}

void StartupFixture::TearDown()
{
    // Windows are held as QPointers so any destroyed while deleting an earlier one read as null
    // and are not deleted twice.
    QList<QPointer<QWidget>> windows;
    for (QWidget* window : QApplication::topLevelWidgets())
        windows.append(window);
    for (const QPointer<QWidget>& window : windows)
        delete window.data();
    delete startForm.data();
    // Pending deleteLater calls are carried out before the probe is dropped and the state reset.
    processDeferredDeletes();
    m_probe.reset();
    resetProcessState();
}

void StartupFixture::prv_WriteApplication()
{
    ASSERT_TRUE(dir.isValid());
    applicationPath = dir.filePath(QStringLiteral("app"));
    startPath = dir.filePath(QStringLiteral("start"));
    QDir().mkpath(startPath + QStringLiteral("/metadata"));
    // System.xml is copied from the path the build supplies in KV_SYSTEM_XML.
    ASSERT_TRUE(QFile::copy(QStringLiteral(KV_SYSTEM_XML),
                            startPath + QStringLiteral("/metadata/System.xml")));
    // A minimal application metadata file: an empty CRC, a customer name, a default menu and empty
    // sections otherwise.
    writeFile(applicationPath + QStringLiteral("/metadata/Information.xml"),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<MetaStorage><Settings>"
              "<Setting Name=\"CRC\" Value=\"\"/><Setting Name=\"CustomerName\" Value=\"Test "
              "customer\"/></Settings><Strings/><Menus><Menu Name=\"Default\"/></Menus>"
              "<Classes/><ClassViews/><Reports/><PrintForms/></MetaStorage>\n");
    writeFile(applicationPath + QStringLiteral("/metadata/Localization.xml"),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<MetaStorage/>\n");
    QDir().mkpath(applicationPath + QStringLiteral("/pictures"));
    QImage picture(32, 32, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    // The splash picture is written so the splash can load during startup.
    ASSERT_TRUE(picture.save(applicationPath + QStringLiteral("/pictures/Splash.bmp"), "BMP"));
}

QString StartupFixture::commandLine(const QString& extra) const
{
    // For example
    // "ApplicationPath=<app>$StartPath=<start>$RegisterName=StartupTests$DataSource=<connection>",
    // with "$" and the extra text added when extra is not empty.
    QString text = QStringLiteral("ApplicationPath=") + applicationPath +
                   QStringLiteral("$StartPath=") + startPath +
                   QStringLiteral("$RegisterName=StartupTests$DataSource=") +
                   database.connectionString();
    if (!extra.isEmpty())
        text += QLatin1Char('$') + extra;
    return text;
}

bool StartupFixture::run(const QString& extra)
{
    return Common::RunApplication(startFormArgument, &program, application, commandLine(extra));
}

void StartupFixture::startLoggedIn()
{
    // One login typing the fixture's password is queued before the run; on failure the collected
    // error messages are printed.
    logins.push_back(typePassword(QString::fromLatin1(Password)));
    ASSERT_TRUE(run()) << errors.join(QLatin1Char('\n')).toStdString();
}

StartupFixture::LoginAction StartupFixture::typePassword(const QString& password)
{
    return [password](frmLogin& form) {
        form.findChild<QLineEdit*>(QStringLiteral("txtPassword"))->setText(password);
        form.findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
        // When OK leaves the form not accepted, as after a wrong password, Cancel is clicked so
        // the action always finishes by pressing a closing button.
        if (form.result() != QDialog::Accepted)
            form.findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
    };
}

StartupFixture::LoginAction StartupFixture::cancel()
{
    return
        [](frmLogin& form) { form.findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click(); };
}

int StartupFixture::prv_Dispatch(QWidget& window)
{
    // Any window with a txtMessage text box is taken as an error message and its text recorded.
    if (auto* message = window.findChild<QTextEdit*>(QStringLiteral("txtMessage"))) {
        errors.append(message->toPlainText());
        return 0;
    }
    auto* login = qobject_cast<frmLogin*>(&window);
    if (!login)
        return 0;
    ++loginWindows;
    // With no scripted login left, the form is cancelled.
    if (logins.empty()) {
        login->cmdCancel_Click();
        return login->result();
    }
    // Login actions are used in the order they were queued.
    LoginAction action = std::move(logins.front());
    logins.pop_front();
    action(*login);
    return login->result();
}

frmMain* StartupFixture::mainForm() const
{
    // Null when no MainForm reference exists or it is not a frmMain.
    if (!Common::CheckSystemReference(QStringLiteral("MainForm")))
        return nullptr;
    return qobject_cast<frmMain*>(Common::SystemReference(QStringLiteral("MainForm")).get());
}

void StartupFixture::processDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

Variant StartupFixture::scalar(const QString& sql, std::initializer_list<Variant> values)
{
    // The probe DataService is made on the first query and kept until TearDown.
    if (!m_probe) {
        m_probe = std::make_shared<DataService>();
        m_probe->setConnectionString(QString(), database.connectionString());
    }
    const std::shared_ptr<Recordset> rs =
        m_probe->ExecuteSQL(sql, Variant(VariantArray{std::vector<Variant>(values), 0}));
    // No recordset or no rows gives a null Variant; otherwise the first column of the first row is
    // returned and the recordset closed.
    if (!rs || rs->IsEOF())
        return Variant::null();
    const Variant value = rs->Fields(0).Value();
    rs->Close();
    return value;
}

void StartupFixture::execute(const QString& sql, std::initializer_list<Variant> values)
{
    // Runs the statement and discards any value it returns.
    scalar(sql, values);
}

int StartupFixture::events(const QString& type)
{
    // Counts events by the name of their type, matched through the SystemEventType table.
    return scalar(QStringLiteral("SELECT count(*) FROM SystemEvent E INNER JOIN SystemEventType T "
                                 "ON T.ID = E.EventType WHERE T.Name = ?"),
                  {type})
        .toLong();
}

int StartupFixture::openSessions()
{
    // A session counts as open while its LogoffDateTime is NULL.
    return scalar(QStringLiteral("SELECT count(*) FROM Session WHERE LogoffDateTime IS NULL"))
        .toLong();
}

} // namespace kv::testing
