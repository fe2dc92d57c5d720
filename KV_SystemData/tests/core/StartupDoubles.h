#pragma once

#include <IApplication.h>
#include <INavigationTree.h>

#include <QObject>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

namespace kv::testing {

/// A navigation tree that remembers what it was asked to do.
class RecordingNavigationTree : public QObject, public INavigationTree
{
    Q_OBJECT

public:
    void Load() override { ++loads; }
    void AddWindowNode(const QString& caption, const QString& key) override
    {
        calls.append(QStringLiteral("Add ") + caption + QLatin1Char('/') + key);
    }
    void RemoveWindowNode(const QString& key) override
    {
        calls.append(QStringLiteral("Remove ") + key);
    }
    QWidget* NewListWindow(const QString&) override { return nullptr; }
    void Release() override { ++releases; }

    int loads = 0;
    int releases = 0;
    QStringList calls;
};

/// The shell's start form as the runtime core sees it: its members are called by name.
class TestStartForm : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString ClassName READ ClassName)

public:
    TestStartForm();

    QString ClassName() const { return QStringLiteral("Start Form"); }
    Q_INVOKABLE void Shoutdown() { ++shoutdowns; }
    Q_INVOKABLE void AddWindowNode(const QString& caption, const QString& key)
    {
        tree.AddWindowNode(caption, key);
    }
    Q_INVOKABLE void RemoveWindowNode(const QString& key) { tree.RemoveWindowNode(key); }
    Q_INVOKABLE void SetApplicationTitle(const QString& title) { titles.append(title); }
    Q_INVOKABLE QObject* navigationTree() { return &tree; }

    RecordingNavigationTree tree;
    int shoutdowns = 0;
    int unloads = 0;
    QStringList titles;

protected:
    void closeEvent(QCloseEvent* event) override;
};

/// A business application that records its hooks and can select the silent start or fail.
class RecordingApplication : public QObject, public IApplication
{
    Q_OBJECT

public:
    Variant BeforeGetRecordSet(Variant&, QString&, Variant&) override { return Variant(false); }
    void BeforeRun(bool& silent) override;
    void AfterRun() override;
    void SilentRun() override;
    std::shared_ptr<QObject> GetApplicationService(const QString&) override { return nullptr; }

    bool silent = false;
    /// The silent start's work, if any.
    std::function<void()> onSilentRun;
    /// The hook that raises an error, if any.
    QString failIn;
    QStringList hooks;

private:
    void prv_Record(const QString& hook);
};

/// A window with a key that refuses to close while refuse is set.
class KeyedWindow : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString Key MEMBER key)
    Q_PROPERTY(QString ClassName MEMBER className)

public:
    QString key;
    QString className = QStringLiteral("TestWindow");
    bool refuse = false;
    /// Unregisters itself when it closes, as the framework's windows do.
    bool unregisterOnClose = true;

protected:
    void closeEvent(QCloseEvent* event) override;
};

/// A list window class as the form manager recognises one.
class frmDictionaryList : public KeyedWindow
{
    Q_OBJECT
};

} // namespace kv::testing
