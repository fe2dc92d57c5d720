#pragma once

#include <QObject>

class QWidget;

namespace kv {

/// Counts a mouse move over one of the framework's windows (the main window with
/// everything inside it, the error and the Details windows) and a key press in any window
/// of the program as user activity.
class ActivityWatcher : public QObject
{
    Q_OBJECT

public:
    /// Watches the whole application from now on; once per process.
    static void install();
    /// Whether a move over widget counts as activity.
    static bool isFrameworkWindow(const QWidget& widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

} // namespace kv
