/*
 * Builds the fixed-size error window from twip coordinates, loads its button texts and caption
 * from the window strings, and centres it. setMessage sets the icon, the text and a timestamped
 * caption, and keeps the chain text. The Details button later hands that text to a modal
 * frmDetails. Each step that fills or shows the window swallows its own failures.
 */
#include "frmErrorMessage.h"

#include "Common.h"
#include "Common_p.h"
#include "frmDetails.h"

#include <Twips.h>

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextEdit>

namespace kv {

namespace {

QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(twipsToPixelsX(left), twipsToPixelsY(top), twipsToPixelsX(width),
                 twipsToPixelsY(height));
}

void centerOnScreen(QWidget& window)
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
}

constexpr int IconSize = 32;

// Message gives the information icon and UserCritical the warning icon. SystemCritical, and any
// value outside the enum, fall through to the critical icon.
QStyle::StandardPixmap iconOf(TErrorSignificance significance)
{
    switch (significance) {
    case Message:
        return QStyle::SP_MessageBoxInformation;
    case UserCritical:
        return QStyle::SP_MessageBoxWarning;
    case SystemCritical:
        break;
    }
    return QStyle::SP_MessageBoxCritical;
}

} // namespace

frmErrorMessage::frmErrorMessage(QWidget* parent)
    : QDialog(parent)
    , m_imgIcon(new QLabel(this))
    , m_txtMessage(new QTextEdit(this))
    , m_btnDetails(new QPushButton(QStringLiteral("Details"), this))
    , m_btnClose(new QPushButton(QStringLiteral("Close"), this))
    , m_caption(QStringLiteral("Error"))
{
    setObjectName(QStringLiteral("frmErrorMessage"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The size is fixed: the controls below are placed at absolute twip positions that assume 6960
    // by 2100.
    setFixedSize(twipsToPixelsX(6960), twipsToPixelsY(2100));

    m_txtMessage->setObjectName(QStringLiteral("txtMessage"));
    m_txtMessage->setReadOnly(true);
    m_txtMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_imgIcon->setObjectName(QStringLiteral("imgIcon"));
    m_imgIcon->setGeometry(twipsRect(120, 120, 600, 600));
    m_imgIcon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_txtMessage->setGeometry(twipsRect(780, 120, 6060, 1320));
    m_btnDetails->setObjectName(QStringLiteral("btnDetails"));
    m_btnDetails->setGeometry(twipsRect(120, 1590, 1215, 375));
    m_btnDetails->setAutoDefault(false);
    m_btnClose->setObjectName(QStringLiteral("btnClose"));
    // Mirrors Details from the right: 6960 − 120 margin − 1215 width puts its left edge at 5625
    // twips.
    m_btnClose->setGeometry(twipsRect(6960 - 120 - 1215, 1590, 1215, 375));
    // Enter presses Close, since Details has auto-default turned off.
    m_btnClose->setDefault(true);

    connect(m_btnDetails, &QPushButton::clicked, this, [this] { prv_ShowDetails(); });
    connect(m_btnClose, &QPushButton::clicked, this, [this] { accept(); });

    prv_LoadCaptions();
    setWindowTitle(m_caption);
    centerOnScreen(*this);
}

frmErrorMessage::~frmErrorMessage() = default;

void frmErrorMessage::prv_LoadCaptions()
{
    try {
        const auto details = detail::windowString(QStringLiteral("FormErrorDetailsButtonCaption"));
        // An empty text leaves a button's built-in label. The window caption below has no such
        // check, so an empty caption is taken as given.
        if (details && !details->isEmpty())
            m_btnDetails->setText(*details);
        const auto close = detail::windowString(QStringLiteral("FormErrorCloseButtonCaption"));
        if (close && !close->isEmpty())
            m_btnClose->setText(*close);
        if (const auto caption = detail::windowString(QStringLiteral("FormErrorCaption")))
            m_caption = *caption;
    } catch (...) {
    }
}

void frmErrorMessage::setMessage(const QString& description, const QString& chainText,
                                 TErrorSignificance significance)
{
    try {
        m_imgIcon->setPixmap(style()->standardIcon(iconOf(significance)).pixmap(IconSize));
        m_chainText = chainText;
        m_txtMessage->setPlainText(description);
        // The title is rebuilt from m_caption on each call, so repeated messages never stack
        // timestamps.
        setWindowTitle(m_caption + QLatin1Char(' ') + detail::nowText());
    } catch (...) {
    }
}

void frmErrorMessage::prv_ShowDetails()
{
    try {
        // The details window is a local and is destroyed when this method returns.
        frmDetails details(this);
        details.setErrors(m_chainText);
        Common::ShowNonModalFormAsModal(details);
    } catch (...) {
    }
}

} // namespace kv
