#pragma once

#include <QDialog>

class QPushButton;
class QTextEdit;

namespace kv {

/// The error window: the first description of a chain, with the whole chain behind
/// Details. Its own failures are ignored.
class frmErrorMessage : public QDialog
{
    Q_OBJECT

public:
    explicit frmErrorMessage(QWidget* parent = nullptr);
    ~frmErrorMessage() override;

    /// Shows description and keeps chainText for Details; the caption gets the time.
    void setMessage(const QString& description, const QString& chainText);
    QString chainText() const { return m_chainText; }

private:
    void prv_LoadCaptions();
    void prv_ShowDetails();

    QTextEdit* m_txtMessage;
    QPushButton* m_btnDetails;
    QPushButton* m_btnClose;
    QString m_caption;
    QString m_chainText;
};

} // namespace kv
