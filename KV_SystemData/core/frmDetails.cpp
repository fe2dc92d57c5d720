/*
 * Builds a resizable, read-only text window. A frame covers the whole dialog with the text box
 * inset in it, and the dialog starts centred on the primary screen. Every resize lays both out
 * again through prv_PlaceText. setErrors and setInfo differ only in the caption key they hand to
 * prv_Show.
 */
#include "frmDetails.h"

#include "Common.h"
#include "Common_p.h"

#include <Twips.h>

#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QTextEdit>

namespace kv {

frmDetails::frmDetails(QWidget* parent)
    : QDialog(parent)
    , m_fraMain(new QFrame(this))
    , m_rtbText(new QTextEdit(m_fraMain))
{
    setObjectName(QStringLiteral("frmDetails"));
    setWindowTitle(QStringLiteral("Details"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setSizeGripEnabled(true);
    resize(twipsToPixelsX(6150), twipsToPixelsY(4755));

    m_fraMain->setObjectName(QStringLiteral("fraMain"));
    m_fraMain->setFrameShape(QFrame::StyledPanel);
    m_rtbText->setObjectName(QStringLiteral("rtbText"));
    m_rtbText->setReadOnly(true);
    m_rtbText->setLineWrapMode(QTextEdit::WidgetWidth);
    prv_PlaceText();

    // When no primary screen is found, the window keeps the place its parent or the system gives
    // it.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

frmDetails::~frmDetails() = default;

void frmDetails::setErrors(const QString& chainText)
{
    prv_Show(chainText, QStringLiteral("FormDetailsErrorCaption"));
}

void frmDetails::setInfo(const QString& text)
{
    prv_Show(text, QStringLiteral("FormDetailsInfoCaption"));
}

QString frmDetails::text() const
{
    return m_rtbText->toPlainText();
}

void frmDetails::prv_Show(const QString& text, const QString& captionKey)
{
    // Failures while filling the box or reading the caption are swallowed. Text already set stays,
    // and a missing caption keeps the previous title.
    try {
        // Line breaks arrive as CR LF; the text box wants bare line feeds.
        QString shown = text;
        shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        m_rtbText->setPlainText(shown);
        if (const auto caption = detail::windowString(captionKey))
            setWindowTitle(*caption);
    } catch (...) {
    }
}

void frmDetails::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    prv_PlaceText();
}

void frmDetails::prv_PlaceText()
{
    // The frame takes the whole client area; the text box is then placed inside the frame's
    // contents, not the dialog's.
    m_fraMain->setGeometry(rect());
    const QRect inner = m_fraMain->contentsRect();
    // Left inset 40 and width minus 80 leave 40 twips at each side. Top inset 80 and height minus
    // 120 leave 40 twips at the bottom.
    m_rtbText->setGeometry(inner.left() + twipsToPixelsX(40), inner.top() + twipsToPixelsY(80),
                           inner.width() - twipsToPixelsX(80),
                           inner.height() - twipsToPixelsY(120));
}

} // namespace kv
