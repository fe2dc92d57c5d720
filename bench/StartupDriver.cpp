// The program's start-up as the user sees it, with the login answered: the shell's entry
// on the command line given, the login window filled with the password of the
// environment variable KV_ADMIN_PASSWORD; it ends once the main window has had its first
// turn of the event loop. Any other window (an error) fails the run.

#include <ProgramObject.h>
#include <modMain.h>

#include <Common.h>
#include <Dialogs.h>
#include <frmLogin.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

#include <cstdio>

namespace {

class AnsweringDialogs : public kv::Dialogs
{
public:
    bool failed = false;

    kv::MsgBoxResult messageBox(const QString& text, const QString&, int) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        failed = true;
        return kv::vbNo;
    }

    int exec(QWidget& window) override
    {
        auto* login = qobject_cast<kv::frmLogin*>(&window);
        if (!login) {
            const auto* text = window.findChild<QTextEdit*>(QStringLiteral("txtMessage"));
            std::fprintf(stderr, "window: %s %s\n", qPrintable(window.windowTitle()),
                         text ? qPrintable(text->toPlainText()) : "");
            failed = true;
            return 0;
        }
        login->findChild<QLineEdit*>(QStringLiteral("txtPassword"))
            ->setText(qEnvironmentVariable("KV_ADMIN_PASSWORD"));
        login->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
        if (login->result() != QDialog::Accepted)
            login->findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
        return login->result();
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    AnsweringDialogs dialogs;
    kv::Dialogs::setInstance(&dialogs);
    kv::ProgramObject program;
    const bool running =
        kv::modMain::Main(program, kv::modMain::CommandLine(QApplication::arguments()));
    if (!running || dialogs.failed || !kv::modMain::HasVisibleWindow())
        return 1;
    QCoreApplication::processEvents();
    return 0;
}
