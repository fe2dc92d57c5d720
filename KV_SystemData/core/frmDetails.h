#pragma once

#include <QDialog>

class QFrame;
class QTextEdit;

namespace kv {

/// A resizable window showing a long text: an error chain, an SQL statement or XML.
/// Escape closes it.
class frmDetails : public QDialog
{
    Q_OBJECT

public:
    explicit frmDetails(QWidget* parent = nullptr);
    ~frmDetails() override;

    /// The chain text of an error, under the caption "FormDetailsErrorCaption".
    void setErrors(const QString& chainText);
    /// A text for information, under the caption "FormDetailsInfoCaption".
    void setInfo(const QString& text);
    QString text() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void prv_Show(const QString& text, const QString& captionKey);
    void prv_PlaceText();

    QFrame* m_fraMain;
    QTextEdit* m_rtbText;
};

} // namespace kv
