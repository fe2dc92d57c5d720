/*
 * Builds the frameless splash window, which also serves as the about box. It holds a picture from
 * the application folder, a message, a status line and a progress bar, laid out in twips. The
 * constructor loads the picture at once and records in m_isLoadOk whether that worked. During
 * start-up, SetProgress updates the bar and the status and repaints them at most every 50 ms.
 * setAboutBox shows a Close button and makes the window taller to fit it, and any key press or
 * mouse click closes the window.
 */
#include "frmSplash.h"

#include "Common.h"

#include <Twips.h>

#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>

namespace kv {

namespace {

QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(twipsToPixelsX(left), twipsToPixelsY(top), twipsToPixelsX(width),
                 twipsToPixelsY(height));
}

QFont tahoma(bool bold)
{
    // Point size 9, bold for the message and regular for the status line.
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(9);
    font.setBold(bold);
    return font;
}

constexpr int SplashWidth = 5145;
constexpr int SplashHeight = 1900;
/// Room below the picture for the about box's Close button.
constexpr int CloseButtonRoom = 540;

void addLine(QWidget& parent, int top)
{
    auto* line = new QFrame(&parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(twipsRect(1680, top, 3345, 30));
}

} // namespace

frmSplash::frmSplash(QWidget* parent)
    : QDialog(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
    , m_border(new QFrame(this))
    , m_picture(new QLabel(this))
    , m_label1(new QLabel(this))
    , m_lblStatus(new QLabel(this))
    , m_progressBar(new QProgressBar(this))
    , m_cmdClose(new QPushButton(QStringLiteral("Close"), this))
{
    setObjectName(QStringLiteral("frmSplash"));
    m_border->setFrameShape(QFrame::Box);
    // Lowered beneath the other children so the box does not cover them; resizeEvent keeps it the
    // size of the window.
    m_border->lower();
    // Initial height only: setAboutBox later sets 1900 twips, or 2440 with the room for the Close
    // button.
    resize(twipsToPixelsX(SplashWidth), twipsToPixelsY(2280));

    m_picture->setObjectName(QStringLiteral("Picture"));
    m_picture->setGeometry(twipsRect(120, 150, 1400, 1700));
    m_picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_label1->setObjectName(QStringLiteral("Label1"));
    // As wide as the lines below it, so that the text keeps a margin to the border.
    m_label1->setGeometry(twipsRect(1680, 300, 3345, 870));
    m_label1->setFont(tahoma(true));
    m_label1->setAlignment(Qt::AlignCenter);
    m_label1->setWordWrap(true);
    // The application's messages may carry stored names: shown as text, never as HTML.
    m_label1->setTextFormat(Qt::PlainText);
    m_lblStatus->setTextFormat(Qt::PlainText);
    m_lblStatus->setObjectName(QStringLiteral("lblStatus"));
    // Below the lower line and above the bottom edge of the shown window.
    m_lblStatus->setGeometry(twipsRect(1680, 1650, 3345, 225));
    m_lblStatus->setFont(tahoma(false));
    m_lblStatus->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_progressBar->setObjectName(QStringLiteral("ProgressBar"));
    m_progressBar->setGeometry(twipsRect(2280, 1320, 2025, 255));
    // 0 to 100, the same bounds SetProgress clamps to.
    m_progressBar->setRange(0, 100);
    m_progressBar->setTextVisible(false);
    // The two separators frame the progress bar: one at 1230, above the bar's top at 1320, and one
    // at 1620, below its bottom at 1575.
    addLine(*this, 1230);
    addLine(*this, 1620);
    m_cmdClose->setObjectName(QStringLiteral("cmdClose"));
    m_cmdClose->setGeometry(
        twipsRect(SplashWidth - 120 - 1215, SplashHeight + CloseButtonRoom - 120 - 375, 1215, 375));
    m_cmdClose->hide();
    connect(m_cmdClose, &QPushButton::clicked, this, [this] { prv_Unload(); });

    prv_Form_Load();
}

frmSplash::~frmSplash() = default;

void frmSplash::prv_Form_Load()
{
    // Reset first, so a picture that fails to load leaves m_isLoadOk false.
    m_isLoadOk = false;
    const QString folder = Common::SystemValue(QStringLiteral("ApplicationPath"));
    const QString path = folder + QStringLiteral("/pictures/Splash.bmp");
    const QPixmap picture(path);
    if (picture.isNull()) {
        // Without the application's folder nothing else of it can load either.
        const QString problem = QFileInfo(folder).isDir()
                                    ? QStringLiteral("Can't load file: ") + path
                                    : QStringLiteral("Application folder not found: ") + folder;
        Common::SaveLastError(problem, QStringLiteral("SplashScreen::Form_Load"));
        Common::ShowError();
        return;
    }
    m_picture->setPixmap(picture);
    m_isLoadOk = true;
}

void frmSplash::setMessage(const QString& sMessage)
{
    m_label1->setText(sMessage);
}

QString frmSplash::message() const
{
    return m_label1->text();
}

void frmSplash::setStatus(const QString& sStatus)
{
    m_lblStatus->setText(sStatus);
}

QString frmSplash::status() const
{
    return m_lblStatus->text();
}

void frmSplash::setProgressVisible(bool bVisible)
{
    m_progressBar->setVisible(bVisible);
}

bool frmSplash::isProgressVisible() const
{
    // isHidden and not isVisible: the answer reflects the setting even while the splash itself is
    // not shown.
    return !m_progressBar->isHidden();
}

void frmSplash::setAboutBox(bool bAboutBox)
{
    m_cmdClose->setVisible(bAboutBox);
    if (bAboutBox) {
        const QString caption = Common::SystemString(QStringLiteral("AboutBoxCloseButtonCaption"));
        if (!caption.isEmpty())
            m_cmdClose->setText(caption);
        m_cmdClose->setDefault(true);
    }
    // Height 1900 twips, or 2440 with the Close button row; this replaces the constructor's 2280.
    resize(twipsToPixelsX(SplashWidth),
           twipsToPixelsY(SplashHeight + (bAboutBox ? CloseButtonRoom : 0)));
}

void frmSplash::SetProgress(int iPersent, const QString& sStatus)
{
    // Clamped, so −5 shows 0 and 150 shows 100.
    m_progressBar->setValue(qBound(0, iPersent, 100));
    m_lblStatus->setText(sStatus);
    // Painting at once shows the progress while the start-up keeps the event loop busy;
    // steps closer together than the eye follows are left to the next paint.
    constexpr qint64 StepMilliseconds = 50;
    // A call 20 ms after the last paint only sets the values. One at 60 ms repaints both and
    // restarts the timer, and a hidden window never forces a paint.
    if (!isVisible() || (m_sincePaint.isValid() && m_sincePaint.elapsed() < StepMilliseconds))
        return;
    m_progressBar->repaint();
    m_lblStatus->repaint();
    m_sincePaint.start();
}

void frmSplash::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Starts the interval at showing, so the first forced repaint comes at least 50 ms after the
    // window appears.
    m_sincePaint.start();
}

int frmSplash::progress() const
{
    return m_progressBar->value();
}

void frmSplash::prv_Unload()
{
    close();
}

void frmSplash::mousePressEvent(QMouseEvent* event)
{
    // Any click, double-click or key closes the window, not only the Close button.
    event->accept();
    prv_Unload();
}

void frmSplash::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    prv_Unload();
}

void frmSplash::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    m_border->setGeometry(rect());
}

void frmSplash::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    prv_Unload();
}

} // namespace kv
