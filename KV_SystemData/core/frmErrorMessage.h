#pragma once

#include <Error.h>

#include <QDialog>

class QLabel;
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

    /// Shows description and keeps chainText for Details; the caption gets the time. The
    /// icon tells a notice (information), a user's error (warning) and a system error apart.
    void setMessage(const QString& description, const QString& chainText,
                    TErrorSignificance significance = SystemCritical);
    QString chainText() const { return m_chainText; }

private:
    void prv_LoadCaptions();
    void prv_ShowDetails();

    QLabel* m_imgIcon;
    QTextEdit* m_txtMessage;
    QPushButton* m_btnDetails;
    QPushButton* m_btnClose;
    QString m_caption;
    QString m_chainText;
};

} // namespace kv
