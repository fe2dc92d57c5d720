#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>

class QWidget;

namespace kv {

class ProgramObject;

/// The program's entry: hands the whole start-up to the runtime core with a new start
/// form and the neutral business application.
class modMain
{
public:
    /// Runs the start-up with the command-line text. True when the program goes on
    /// running; otherwise it has been ended (a failure was shown first).
    static bool Main(ProgramObject& program, const QString& commandLine);
    /// The command-line text: the arguments after the program's name, joined by blanks.
    static QString CommandLine(const QStringList& arguments);
    /// The start form the runtime core kept; nullptr before Main or after it failed.
    static QWidget* StartForm();
    /// Whether the started program has anything to wait for: a silent start shows no
    /// window, and its work is done once the start-up returns.
    static bool HasVisibleWindow();

private:
    static QPointer<QWidget> s_startForm;
};

} // namespace kv
