#pragma once

#include <QDialog>
#include <QElapsedTimer>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;

namespace kv {

/// The splash window: the application's picture, a message, a status line and the
/// start-up progress; shown modally it is the about box. A click or a key closes it.
class frmSplash : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(bool IsLoadOk READ IsLoadOk)

public:
    /// Loads ApplicationPath/pictures/Splash.bmp; a missing picture is shown as an error
    /// and leaves IsLoadOk False.
    explicit frmSplash(QWidget* parent = nullptr);
    ~frmSplash() override;

    bool IsLoadOk() const { return m_isLoadOk; }

    void setMessage(const QString& sMessage);
    QString message() const;
    void setStatus(const QString& sStatus);
    QString status() const;
    void setProgressVisible(bool bVisible);
    bool isProgressVisible() const;
    /// As the about box the window offers a Close button below its picture and grows to
    /// hold it; a click anywhere and any key close it as well.
    void setAboutBox(bool bAboutBox);
    /// Progress at most 100, and the status, painted at once unless the window was
    /// painted a moment ago; then they follow with the next paint.
    void SetProgress(int iPersent, const QString& sStatus);
    int progress() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void prv_Form_Load();
    void prv_Unload();

    QFrame* m_border;
    QLabel* m_picture;
    QLabel* m_label1;
    QLabel* m_lblStatus;
    QProgressBar* m_progressBar;
    QPushButton* m_cmdClose;
    bool m_isLoadOk = false;
    /// Since the window or its progress was last painted.
    QElapsedTimer m_sincePaint;
};

} // namespace kv
