#pragma once

#include <Variant.h>

#include <QMainWindow>
#include <QPointer>

class QDockWidget;
class QLabel;
class QTimer;

namespace kv {

class frmBackGround;

/// The application's frame: the start form as navigation panel on the left, the
/// background window beside it, the status bar, and the two one-minute timers that keep
/// the session row alive and lock an idle user out.
class frmMain : public QMainWindow
{
    Q_OBJECT
    Q_PROPERTY(QString ClassName READ ClassName)

public:
    /// Loads hidden and publishes itself as the system reference "MainForm".
    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    /// "App" once initialised: the settings section of its placement.
    QString ClassName() const { return m_className; }

    /// Set-up with the start form, once per start-up: placement, caption, the start form
    /// and the background as panels, the stored caption, the navigation tree.
    void Initialize(QWidget& startForm);
    QWidget* startForm() const { return m_startForm; }
    /// The background window, loaded on first use.
    frmBackGround& backGround();
    frmBackGround* backGroundIfLoaded() const;
    void unloadBackGround();

    /// Refits maximised list windows; errors are ignored and the collection emptied.
    void Form_Resize();

    QTimer& AliveTimer() const { return *m_aliveTimer; }
    QTimer& LogoutTimer() const { return *m_logoutTimer; }
    /// Touches the session row every 16th tick.
    void AliveTimer_Timer();
    /// Locks the application after LogoutTime idle minutes; a failed re-login ends it.
    void LogoutTimer_Timer();
    int aliveTicks() const { return m_aliveTicks; }

    /// A 1-based panel of the status bar; missing values leave that part alone.
    void setStatusPanel(int iPanel, const Variant& vText, const Variant& vToolTipText);
    QLabel* statusPanel(int iPanel) const;

    /// The end of the session after a confirmed close: placement saved, "Logoff" logged,
    /// Destroy; on success the start form is unloaded. Every error is ignored.
    bool prv_Unload(bool bForceShutdown);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void prv_CreateStatusBar();
    void prv_RefreshClockPanels();
    void prv_PlacePanels(QWidget& startForm);
    QString prv_Caption() const;
    bool prv_QueryUnload();
    bool prv_IsIdle() const;

    QString m_className;
    QPointer<QWidget> m_startForm;
    QPointer<frmBackGround> m_backGround;
    QDockWidget* m_startDock = nullptr;
    /// The start form's width, given to its panel once the window is laid out.
    int m_startWidth = -1;
    QList<QLabel*> m_panels;
    QTimer* m_aliveTimer;
    QTimer* m_logoutTimer;
    QTimer* m_clockTimer;
    int m_aliveTicks = 0;
    bool m_logoutBusy = false;
    bool m_closing = false;
};

} // namespace kv
