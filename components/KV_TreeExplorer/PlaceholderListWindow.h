#pragma once

#include <QWidget>

class QLabel;

namespace kv {

/// Stands in for the list window of a class view until the real one exists: it shows
/// the class view's name and caption, and lives like any other window of the program:
/// registered with the form manager while open, inside the background window when the
/// main window exists.
class PlaceholderListWindow : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString Key READ Key)
    Q_PROPERTY(QString ClassName READ ClassName)

public:
    /// name: what the navigation tree was asked for (the class or list name).
    explicit PlaceholderListWindow(const QString& name, QWidget* parent = nullptr);
    ~PlaceholderListWindow() override;

    /// Shows the class view; raises when the metadata has no such view.
    Q_INVOKABLE void OpenForm(const QString& classViewName, const QString& className);

protected:
    void closeEvent(QCloseEvent* event) override;

public:
    QString Key() const { return m_key; }
    /// The class view shown; the settings section of the window's placement.
    QString ClassName() const { return m_classViewName; }
    QString RequestedName() const { return m_requestedName; }
    QString ListedClassName() const { return m_className; }

private:
    void prv_Unregister();

    QString m_requestedName;
    QString m_classViewName;
    QString m_className;
    QString m_key;
    QLabel* m_lblClassView;
    bool m_registered = false;
};

} // namespace kv
