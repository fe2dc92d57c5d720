#pragma once

#include <Dialogs.h>

#include <QList>
#include <QString>

#include <deque>
#include <functional>

namespace kv::testing {

/// Answers message boxes and modal windows from queues and records what was shown.
/// Installs itself for its lifetime.
class ScriptedDialogs : public Dialogs
{
public:
    struct ShownMessage
    {
        QString text;
        QString title;
        int style;
    };
    /// Acts on a window instead of the user and returns its result.
    using WindowScript = std::function<int(QWidget&)>;

    ScriptedDialogs();
    ~ScriptedDialogs() override;

    /// The next message box answers with result; without a queued answer a box answers
    /// with its first button.
    void queueAnswer(MsgBoxResult result) { m_answers.push_back(result); }
    /// The next modal window runs script; without one it is recorded and returns 0.
    void queueWindow(WindowScript script) { m_windows.push_back(std::move(script)); }

    const QList<ShownMessage>& messages() const { return m_messages; }
    /// Titles of the windows waited for (modal or not), in order.
    const QStringList& windows() const { return m_windowTitles; }

    MsgBoxResult messageBox(const QString& text, const QString& title, int style) override;
    int exec(QWidget& window) override;
    /// Answered like exec, from the same queue.
    int wait(QWidget& window) override;

private:
    std::deque<MsgBoxResult> m_answers;
    std::deque<WindowScript> m_windows;
    QList<ShownMessage> m_messages;
    QStringList m_windowTitles;
};

} // namespace kv::testing
