/*
 * Provides message boxes and blocking waits on windows over Qt, reached through instance(), which
 * returns an installed Dialogs or a built-in real one. messageBox decodes a style value into
 * buttons, an icon and a default button, then maps the pressed button back to a MsgBoxResult. exec
 * and wait show any widget and block in a local event loop until it hides, closes or is deleted.
 */
#include "Dialogs.h"

#include "Error.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace kv {

namespace {

Dialogs*& installed()
{
    static Dialogs* dialogs = nullptr;
    return dialogs;
}

struct ButtonSpec
{
    QMessageBox::StandardButton button;
    MsgBoxResult result;
};

QList<ButtonSpec> buttonsFor(int style)
{
    // The low three bits pick the button set; any unlisted value gives a single OK button.
    switch (style & 7) {
    case vbOKCancel:
        return {{QMessageBox::Ok, vbOK}, {QMessageBox::Cancel, vbCancel}};
    case vbAbortRetryIgnore:
        return {{QMessageBox::Abort, vbAbort},
                {QMessageBox::Retry, vbRetry},
                {QMessageBox::Ignore, vbIgnore}};
    case vbYesNoCancel:
        return {
            {QMessageBox::Yes, vbYes}, {QMessageBox::No, vbNo}, {QMessageBox::Cancel, vbCancel}};
    case vbYesNo:
        return {{QMessageBox::Yes, vbYes}, {QMessageBox::No, vbNo}};
    case vbRetryCancel:
        return {{QMessageBox::Retry, vbRetry}, {QMessageBox::Cancel, vbCancel}};
    default:
        return {{QMessageBox::Ok, vbOK}};
    }
}

QMessageBox::Icon iconFor(int style)
{
    // Bits 0x70 pick the icon; any other value shows none.
    switch (style & 0x70) {
    case vbCritical:
        return QMessageBox::Critical;
    case vbQuestion:
        return QMessageBox::Question;
    case vbExclamation:
        return QMessageBox::Warning;
    case vbInformation:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

/// Ends a local event loop when the watched window is hidden.
class HideWatcher : public QObject
{
public:
    explicit HideWatcher(QEventLoop& loop)
        : m_loop(loop)
    {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Quits on a hide as well as a close, and passes the event on unfiltered so the window
        // still handles it.
        if (event->type() == QEvent::Hide || event->type() == QEvent::Close)
            m_loop.quit();
        return QObject::eventFilter(watched, event);
    }

private:
    QEventLoop& m_loop;
};

/// Shows window with the given modality and runs a local event loop until it is hidden.
int showAndWait(QWidget& window, Qt::WindowModality modality)
{
    QPointer<QWidget> guard(&window);
    QEventLoop loop;
    HideWatcher watcher(loop);
    window.installEventFilter(&watcher);
    window.setWindowModality(modality);
    window.show();
    loop.exec(QEventLoop::DialogExec);
    // The window may be deleted while the loop runs; then it is not touched again and 0 is
    // returned.
    if (!guard)
        return 0;
    window.removeEventFilter(&watcher);
    if (auto* dialog = qobject_cast<QDialog*>(&window))
        return dialog->result();
    // A plain widget has no result code, so waiting on one always yields 0.
    return 0;
}

} // namespace

Dialogs::~Dialogs() = default;

MsgBoxResult Dialogs::messageBox(const QString& text, const QString& title, int style)
{
    QMessageBox box(iconFor(style), title, text);
    // Messages carry stored values (names in angle brackets): never read them as HTML.
    box.setTextFormat(Qt::PlainText);
    const QList<ButtonSpec> buttons = buttonsFor(style);
    for (const ButtonSpec& spec : buttons)
        box.addButton(spec.button);
    // The third-button flag wins over the second. If it asks for button 3 of a two-button set,
    // index 2 is out of range and Qt's own default stays.
    const int defaultIndex = (style & vbDefaultButton3) ? 2 : (style & vbDefaultButton2) ? 1 : 0;
    if (defaultIndex < buttons.size())
        box.setDefaultButton(buttons[defaultIndex].button);
    const int answer = box.exec();
    // exec returns the standard button that was pressed, which is matched back to its
    // MsgBoxResult.
    for (const ButtonSpec& spec : buttons) {
        if (spec.button == answer)
            return spec.result;
    }
    // Escape on a box without Cancel answers with its only or first button.
    return buttons.size() == 1 ? buttons.front().result : vbCancel;
}

int Dialogs::exec(QWidget& window)
{
    // A QDialog keeps its own exec and result; any other widget is shown application modal through
    // the local loop.
    if (auto* dialog = qobject_cast<QDialog*>(&window))
        return dialog->exec();
    return showAndWait(window, Qt::ApplicationModal);
}

int Dialogs::wait(QWidget& window)
{
    const QWidget* modal = QApplication::activeModalWidget();
    // A non-modal window shown under another modal window would be blocked by it, so the wait is
    // refused with that window's title; the window itself being the modal one is allowed.
    if (modal && modal != &window)
        throw Error(ErrorNumber::SystemError,
                    QStringLiteral("A modal window is open: ") + modal->windowTitle());
    return showAndWait(window, Qt::NonModal);
}

Dialogs& Dialogs::instance()
{
    static Dialogs realDialogs;
    Dialogs* dialogs = installed();
    return dialogs ? *dialogs : realDialogs;
}

void Dialogs::setInstance(Dialogs* dialogs)
{
    installed() = dialogs;
}

} // namespace kv
