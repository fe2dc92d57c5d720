/*
 * Login dialog driven by a LoginProcedure, which supplies the title, the mode, the notice and the
 * name-lock rule, and decides whether OK succeeds. Login mode shows two rows, name and password.
 * Change-password mode shows all four rows and a taller frame. The constructor builds the widgets,
 * then runs Form_Load; errors from Form_Load are shown without stopping construction. F4 and F6
 * are intercepted from the keyboard. On its first show only, the window is centred on its owner or
 * on the screen and then moved down.
 */
#include "frmLogin.h"

#include "Common.h"
#include "LoginProcedure.h"
#include "PasswordHash.h"
#include "frmChangeDBLogin.h"

#include <ErrorTrap.h>
#include <Twips.h>

#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace kv {

namespace {

// Sizes in twips. The window height depends on the mode, plus NoticeHeight when a notice is shown.
constexpr int FormWidth = 5550;
/// The change window asks for the new password twice.
constexpr int ChangeModeHeight = 1710;
/// The login window keeps two rows.
constexpr int LoginModeHeight = 930;
constexpr int LoginModeFrameHeight = 810;
constexpr int ChangeModeFrameHeight = 1470;
constexpr int RowCount = 4;
// Rows sit 330 twips apart. Rows 2 and 3 are visible only in change mode.
constexpr int RowTop[RowCount] = {90, 420, 750, 1080};
constexpr int RowHeight = 300;
// Distance, in twips, that the window is moved below centre on its first show.
constexpr int FirstActivationDrop = 1600;
/// Room for a notice of up to three lines below the fields.
constexpr int NoticeHeight = 660;

QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(twipsToPixelsX(left), twipsToPixelsY(top), twipsToPixelsX(width),
                 twipsToPixelsY(height));
}

/// The string of key, or the designer caption when the metadata cannot give it.
QString caption(const QString& key, const QString& fallback)
{
    // An empty string from SystemString is used as it is; only an exception leads to fallback,
    // after the error collection is cleared.
    try {
        return Common::SystemString(key);
    } catch (...) {
        Common::ClearErrorCollection();
        return fallback;
    }
}

} // namespace

struct frmLogin::Private
{
    explicit Private(LoginProcedure& p)
        : procedure(p)
    {}

    // A reference, not owned: the procedure must outlive the form.
    LoginProcedure& procedure;
    QFrame* frame = nullptr;
    QLabel* lblLabels[RowCount] = {};
    QLineEdit* txtUserName = nullptr;
    QLineEdit* txtPassword = nullptr;
    QLineEdit* txtNewPassword = nullptr;
    QLineEdit* txtRepeatPassword = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QLabel* lblNotice = nullptr;
    // Stays true until Form_Load applies the procedure's rule; it is also passed to the procedure
    // on OK.
    bool userNameLocked = true;
    // Set on the first show so that the window is positioned only once.
    bool activated = false;
    QColor normalBase;
    /// A locked name box looks like the window around it.
    QColor lockedBase;

    void build(frmLogin& form);
    void setUserNameLocked(bool locked);
    void Form_Load(frmLogin& form);
    void setCaptions(frmLogin& form);
    void setSize(frmLogin& form);
};

void frmLogin::Private::build(frmLogin& form)
{
    frame = new QFrame(&form);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Sunken);
    // These designer texts are the fallbacks that setCaptions uses.
    const QString designer[] = {QStringLiteral("&Login:"), QStringLiteral("&Password:"),
                                QStringLiteral("&New password:"), QStringLiteral("&Repeat:")};
    // Pointers to the members let one loop create each row's box. setBuddy makes each label's
    // mnemonic focus its box.
    QLineEdit** boxes[] = {&txtUserName, &txtPassword, &txtNewPassword, &txtRepeatPassword};
    const QString boxNames[] = {QStringLiteral("txtUserName"), QStringLiteral("txtPassword"),
                                QStringLiteral("txtNewPassword"),
                                QStringLiteral("txtRepeatPassword")};
    for (int row = 0; row < RowCount; ++row) {
        lblLabels[row] = new QLabel(designer[row], frame);
        lblLabels[row]->setObjectName(QStringLiteral("lblLabels_") + QString::number(row));
        lblLabels[row]->setGeometry(twipsRect(120, RowTop[row], 1440, RowHeight));
        *boxes[row] = new QLineEdit(frame);
        (*boxes[row])->setObjectName(boxNames[row]);
        (*boxes[row])->setGeometry(twipsRect(1620, RowTop[row], 2295, RowHeight));
        lblLabels[row]->setBuddy(*boxes[row]);
    }
    txtUserName->setMaxLength(50);
    // Both colours are captured before any locking, so unlocking restores the original base
    // colour.
    normalBase = txtUserName->palette().color(QPalette::Base);
    lockedBase = form.palette().color(QPalette::Window);
    for (QLineEdit* box : {txtPassword, txtNewPassword, txtRepeatPassword}) {
        box->setMaxLength(PasswordHash::MaxLength);
        box->setEchoMode(QLineEdit::Password);
    }
    lblNotice = new QLabel(&form);
    lblNotice->setObjectName(QStringLiteral("lblNotice"));
    lblNotice->setWordWrap(true);
    lblNotice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblNotice->hide();
    // Qt's own words for the two standard buttons: in the application's language once its
    // translation is loaded.
    cmdOK = new QPushButton(QCoreApplication::translate("QPlatformTheme", "OK"), &form);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(twipsRect(4215, 60, 1215, 375));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QCoreApplication::translate("QPlatformTheme", "Cancel"), &form);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setGeometry(twipsRect(4215, 495, 1215, 375));
    cmdCancel->setAutoDefault(false);
    connect(cmdOK, &QPushButton::clicked, &form, [&form] { form.cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, &form, [&form] { form.cmdCancel_Click(); });
}

void frmLogin::Private::setUserNameLocked(bool locked)
{
    // Read-only plus the window colour makes a locked name box look like part of the window.
    userNameLocked = locked;
    txtUserName->setReadOnly(locked);
    QPalette palette = txtUserName->palette();
    palette.setColor(QPalette::Base, locked ? lockedBase : normalBase);
    txtUserName->setPalette(palette);
}

void frmLogin::Private::setCaptions(frmLogin& form)
{
    form.setWindowTitle(procedure.Caption());
    const bool change = procedure.ChangePasswordMode();
    lblLabels[0]->setText(caption(QStringLiteral("FormLoginCaptionLogin"), lblLabels[0]->text()));
    // Login mode leaves the designer texts on rows 2 and 3, which setSize hides in that mode.
    if (change) {
        lblLabels[1]->setText(
            caption(QStringLiteral("FormLoginCaptionOldPassword"), lblLabels[1]->text()));
        lblLabels[2]->setText(
            caption(QStringLiteral("FormLoginCaptionNewPassword"), lblLabels[2]->text()));
        lblLabels[3]->setText(
            caption(QStringLiteral("FormSetPasswordCaptionRepeat"), lblLabels[3]->text()));
    } else {
        lblLabels[1]->setText(
            caption(QStringLiteral("FormLoginCaptionPassword"), lblLabels[1]->text()));
    }
}

void frmLogin::Private::setSize(frmLogin& form)
{
    const bool change = procedure.ChangePasswordMode();
    for (int row = 2; row < RowCount; ++row) {
        lblLabels[row]->setVisible(change);
        (row == 2 ? txtNewPassword : txtRepeatPassword)->setVisible(change);
    }
    const int height = change ? ChangeModeHeight : LoginModeHeight;
    frame->setGeometry(
        twipsRect(60, 30, 4035, change ? ChangeModeFrameHeight : LoginModeFrameHeight));
    // The notice text must already be set here. For example, login mode with a notice gives 930 +
    // 660 = 1590 twips of height, with the notice at top 900 and 600 twips high. Change mode
    // without a notice gives 1710.
    const bool notice = !lblNotice->text().isEmpty();
    lblNotice->setVisible(notice);
    lblNotice->setGeometry(twipsRect(120, height - 30, FormWidth - 240, NoticeHeight - 60));
    form.setFixedSize(twipsToPixelsX(FormWidth),
                      twipsToPixelsY(height + (notice ? NoticeHeight : 0)));
}

void frmLogin::Private::Form_Load(frmLogin& form)
{
    form.setWindowIcon(QIcon(Common::SystemValue(QStringLiteral("ApplicationPath")) +
                             QStringLiteral("/pictures/Application.ico")));
    // The name is filled in first, because Notice is computed from it.
    txtUserName->setText(procedure.prv_DetectUserName());
    setCaptions(form);
    lblNotice->setText(procedure.Notice(txtUserName->text()));
    // setSize comes after the notice text is set, since it decides visibility and height from that
    // text.
    setSize(form);
    setUserNameLocked(procedure.UserNameLockedOnLoad());
    // With a name given, what the user types first is the password: in the name box it
    // would stand on screen in clear text.
    const bool nameGiven = !txtUserName->text().trimmed().isEmpty();
    (userNameLocked || nameGiven ? txtPassword : txtUserName)->setFocus();
}

frmLogin::frmLogin(LoginProcedure& procedure, QWidget* parent)
    : QDialog(parent)
    , d(std::make_unique<Private>(procedure))
{
    setObjectName(QStringLiteral("frmLogin"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMinMaxButtonsHint, false);
    d->build(*this);
    // If Form_Load raises, the error is shown but the dialog is still built and can be used.
    try {
        trap(QStringLiteral("frmLogin::Form_Load"), [this] { d->Form_Load(*this); });
    } catch (const Error& e) {
        Common::ShowError(e);
    }
}

frmLogin::~frmLogin() = default;

LoginProcedure& frmLogin::procedure() const
{
    return d->procedure;
}

bool frmLogin::isUserNameLocked() const
{
    return d->userNameLocked;
}

void frmLogin::cmdOK_Click()
{
    // The procedure judges the input, given the name, the lock state and all four boxes.
    const bool accepted =
        d->procedure.cmdOK_Click(d->txtUserName->text(), d->userNameLocked, d->txtPassword->text(),
                                 d->txtNewPassword->text(), d->txtRepeatPassword->text());
    if (!accepted) {
        if (d->procedure.ChangePasswordMode() &&
            d->txtNewPassword->text() != d->txtRepeatPassword->text()) {
            // Typed anew, both: nobody can tell which of the two was mistyped.
            d->txtNewPassword->clear();
            d->txtRepeatPassword->clear();
            d->txtNewPassword->setFocus();
        }
        return;
    }
    // After an accepted change, the password box holds the new password when the dialog closes.
    if (d->procedure.ChangePasswordMode())
        d->txtPassword->setText(d->txtNewPassword->text());
    accept();
}

void frmLogin::cmdCancel_Click()
{
    reject();
}

void frmLogin::reject()
{
    // The procedure hears of the cancel before the dialog closes. The Cancel button, Escape and
    // closing the window all come here.
    d->procedure.cmdCancel_Click();
    QDialog::reject();
}

void frmLogin::Form_KeyDown(int key)
{
    // F4 unlocks only when the procedure allows it; nothing here locks the box again.
    if (key == Qt::Key_F4 && d->procedure.UserNameUnlocksOnF4()) {
        d->setUserNameLocked(false);
        d->txtUserName->setFocus();
    }
    if (key != Qt::Key_F6)
        return;
    try {
        // An error opening the data-source logins is shown, and the login window stays open.
        trap(QStringLiteral("frmLogin::Form_KeyDown"),
             [this] { frmChangeDBLogin::ShowDialog(this); });
    } catch (const Error& e) {
        Common::ShowError(e);
    }
}

void frmLogin::keyPressEvent(QKeyEvent* event)
{
    // Only F4 and F6 are taken here; every other key, including Enter and Escape, keeps QDialog's
    // handling.
    if (event->key() == Qt::Key_F4 || event->key() == Qt::Key_F6) {
        Form_KeyDown(event->key());
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmLogin::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (d->activated)
        return;
    d->activated = true;
    // The window centres on its parent only when the parent is visible; otherwise it centres on
    // the primary screen's available area.
    const QWidget* owner = parentWidget() && parentWidget()->isVisible() ? parentWidget() : nullptr;
    QRect area = owner ? owner->frameGeometry() : QRect();
    if (!owner && QGuiApplication::primaryScreen())
        area = QGuiApplication::primaryScreen()->availableGeometry();
    QRect frame = frameGeometry();
    frame.moveCenter(area.center());
    move(frame.topLeft() + QPoint(0, twipsToPixelsY(FirstActivationDrop)));
}

} // namespace kv
