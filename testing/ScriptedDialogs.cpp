/*
 * Stands in for the program's dialogs in tests. The constructor installs it and the destructor
 * removes it. Every message box and window is recorded, and each is answered from the front of its
 * own FIFO queue, which tests fill beforehand.
 */
#include "ScriptedDialogs.h"

#include <QWidget>

namespace kv::testing {

namespace {

// The low three bits of style select the button set, and the set's first button becomes the
// default answer: vbYesNoCancel gives vbYes.
MsgBoxResult firstButton(int style)
{
    switch (style & 7) {
    case vbAbortRetryIgnore:
        return vbAbort;
    case vbYesNoCancel:
    case vbYesNo:
        return vbYes;
    case vbRetryCancel:
        return vbRetry;
    default:
        return vbOK;
    }
}

} // namespace

ScriptedDialogs::ScriptedDialogs()
{
    Dialogs::setInstance(this);
}

ScriptedDialogs::~ScriptedDialogs()
{
    Dialogs::setInstance(nullptr);
}

MsgBoxResult ScriptedDialogs::messageBox(const QString& text, const QString& title, int style)
{
    m_messages.append({text, title, style});
    // An empty queue falls back to the first button.
    if (m_answers.empty())
        return firstButton(style);
    const MsgBoxResult answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

int ScriptedDialogs::exec(QWidget& window)
{
    m_windowTitles.append(window.windowTitle());
    // The title is recorded even when no script is queued, and the result is then 0.
    if (m_windows.empty())
        return 0;
    WindowScript script = std::move(m_windows.front());
    m_windows.pop_front();
    return script(window);
}

int ScriptedDialogs::wait(QWidget& window)
{
    return exec(window);
}

} // namespace kv::testing
