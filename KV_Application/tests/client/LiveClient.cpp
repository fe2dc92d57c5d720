// A second copy of the program for the tests of other programs' changes: the real shell on
// the demo application, logged in through its login window, driven by lines on standard
// input and telling what it did on standard output.
//
// Environment: KV_LIVE_APP (the application folder), KV_LIVE_START (the program folder,
// with metadata/System.xml), KV_LIVE_SOURCE (the data source), KV_LIVE_PASSWORD.
// Commands, one a line:
//   list VIEW CLASS            opens the list window of the class view
//   save CLASS ID ATTR TEXT    edits the object in its edit window, sets ATTR and saves
//   add CLASS ATTR TEXT        adds an object in a new edit window
//   put CLASS ID ATTR TEXT     sets ATTR through a data object, as a business object may:
//                              no window, no lock
//   delete CLASS ID            deletes the object
//   rows                       prints the first list's rows
//   quit                       ends the session and the program
// Output lines:
//   ready | listed N | saved, put, added or deleted CLASS ID NS
//   got CLASS ID               a change of another program taken (CLASS "-" when unknown)
//   row ID TEXT ... | rows N | failed TEXT
// NS is the monotonic clock after the change committed, the same for every process.

#include "ProgramObject.h"
#include "modMain.h"

#include <Common.h>
#include <DataObject.h>
#include <Error.h>
#include <FlexGrid.h>
#include <GroupView.h>
#include <IDataObject.h>
#include <IFormContainer.h>
#include <LiveChanges.h>
#include <ObjectEdit.h>
#include <ScriptedDialogs.h>
#include <TFormType.h>
#include <TempSettings.h>
#include <frmDictionary.h>
#include <frmDictionaryList.h>
#include <frmLogin.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTextEdit>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

using kv::Variant;

void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

qint64 now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

QWidget* mainForm()
{
    return qobject_cast<QWidget*>(kv::Common::SystemReference(QStringLiteral("MainForm")).get());
}

std::shared_ptr<kv::IFormContainer> container()
{
    return std::dynamic_pointer_cast<kv::IFormContainer>(
        kv::Common::CreateObjectSmart(QStringLiteral("KV_FormContainer.Container")));
}

/// Sets a value in an open edit window as typing would, saves and closes the window.
Variant saveIn(kv::frmDictionary& window, const QString& attribute, const QString& text)
{
    auto data = std::dynamic_pointer_cast<kv::IDataObject>(window.objectEdit().DataObject());
    data->setValue(attribute, Variant(text));
    window.objectEdit().UploadObjectValuesToForm(attribute);
    window.objectEdit().DoSaveObject();
    const Variant id = data->ID();
    window.menuItem(QStringLiteral("mnCloseWSave"))->trigger();
    return id;
}

void run(const QStringList& w)
{
    const QString& command = w.value(0);
    if (command == u"list") {
        QWidget* form = container()->GetClassForm(w.value(2), int(kv::TFormType::List));
        auto* list = qobject_cast<kv::frmDictionaryList*>(form);
        list->OpenForm(w.value(1), w.value(2), QString());
        say(QStringLiteral("listed %1").arg(list->groupView().objectCount()));
    } else if (command == u"save") {
        const auto forms = container();
        QWidget* window = forms->GetClassForm(w.value(1), int(kv::TFormType::Edit));
        const Variant id(w.value(2).toInt());
        forms->OpenEditObjectForm(id, window, w.value(1), false, QString(), QString());
        saveIn(*kv::frmDictionary::OpenWindowOf(w.value(1), id), w.value(3), w.mid(4).join(u' '));
        say(QStringLiteral("saved %1 %2 %3").arg(w.value(1), w.value(2)).arg(now()));
    } else if (command == u"add") {
        const auto forms = container();
        QWidget* window = forms->GetClassForm(w.value(1), int(kv::TFormType::Edit));
        forms->OpenNewObjectForm(window, w.value(1), Variant::missing(), QString(), QString());
        const Variant id =
            saveIn(*qobject_cast<kv::frmDictionary*>(window), w.value(2), w.mid(3).join(u' '));
        say(QStringLiteral("added %1 %2 %3").arg(w.value(1), id.toString()).arg(now()));
    } else if (command == u"put") {
        kv::DataObject object;
        object.Initialize(kv::ClassSource, w.value(1));
        object.setID(Variant(w.value(2).toInt()));
        std::int32_t mode = 1;
        object.Load(mode);
        object.setValue(w.value(3), Variant(w.mid(4).join(u' ')));
        object.Save(mode);
        say(QStringLiteral("put %1 %2 %3").arg(w.value(1), w.value(2)).arg(now()));
    } else if (command == u"delete") {
        kv::DataObject object;
        object.Initialize(kv::ClassSource, w.value(1));
        object.setID(Variant(w.value(2).toInt()));
        std::int32_t mode = 1;
        object.Delete(mode);
        say(QStringLiteral("deleted %1 %2 %3").arg(w.value(1), w.value(2)).arg(now()));
    } else if (command == u"rows") {
        auto* list = mainForm()->findChild<kv::frmDictionaryList*>();
        const kv::FlexGrid& grid = list->groupView().grid();
        for (int row = grid.fixedRows(); row < grid.rows(); ++row)
            say(QStringLiteral("row %1 %2").arg(grid.textMatrix(row, 1), grid.textMatrix(row, 2)));
        say(QStringLiteral("rows %1").arg(list->groupView().objectCount()));
    } else if (command == u"quit") {
        kv::Common::Destroy(true);
        QCoreApplication::exit(0);
    }
}

void onInput()
{
    static QByteArray pending;
    char buffer[4096];
    const ssize_t read = ::read(0, buffer, sizeof buffer);
    if (read <= 0) {
        QCoreApplication::exit(0);
        return;
    }
    pending.append(buffer, read);
    for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
        const QString line = QString::fromUtf8(pending.left(end)).trimmed();
        pending.remove(0, end + 1);
        try {
            run(line.split(u' ', Qt::SkipEmptyParts));
        } catch (const kv::Error& error) {
            kv::Common::ClearErrorCollection();
            say(QStringLiteral("failed ") + error.description().simplified());
        }
    }
}

/// Plays the user at the login window and records error windows.
int answer(QWidget& window)
{
    if (auto* message = window.findChild<QTextEdit*>(QStringLiteral("txtMessage"))) {
        say(QStringLiteral("failed ") + message->toPlainText().simplified());
        return 0;
    }
    auto* login = qobject_cast<kv::frmLogin*>(&window);
    if (!login)
        return 0;
    login->findChild<QLineEdit*>(QStringLiteral("txtPassword"))
        ->setText(qEnvironmentVariable("KV_LIVE_PASSWORD"));
    login->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
    return login->result();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    kv::testing::TempSettings settings;
    kv::testing::ScriptedDialogs dialogs;
    for (int i = 0; i < 50; ++i)
        dialogs.queueWindow(answer);
    kv::ProgramObject program(
        qEnvironmentVariable("KV_LIVE_START") +
        QStringLiteral("/KVLiveClient%1").arg(QCoreApplication::applicationPid()));
    const QString commandLine = QStringLiteral("ApplicationPath=") +
                                qEnvironmentVariable("KV_LIVE_APP") +
                                QStringLiteral("$RegisterName=KVDemoTest$DataSource=") +
                                qEnvironmentVariable("KV_LIVE_SOURCE");
    if (!kv::modMain::Main(program, commandLine))
        return 1;
    if (auto* live = mainForm()->findChild<kv::LiveChanges*>()) {
        QObject::connect(
            live, &kv::LiveChanges::ChangeTaken, live,
            [](const QString& className, const Variant& id) {
                say(QStringLiteral("got %1 %2")
                        .arg(className.isEmpty() ? QStringLiteral("-") : className,
                             className.isEmpty() ? QStringLiteral("-") : id.toString()));
            });
    }
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &input, [] { onInput(); });
    say(QStringLiteral("ready"));
    return app.exec();
}
