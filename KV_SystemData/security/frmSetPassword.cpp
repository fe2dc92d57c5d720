/*
 * Modal dialog for an administrator to set a given user's password. ShowForUser first looks up the
 * user's login by ID, then runs a window titled with that login. OK passes both typed texts to
 * UserPassword::SetByAdministrator. A refusal is shown and both boxes are cleared, while success
 * closes the dialog as accepted. ShowForUser returns true only in that accepted case.
 */
#include "frmSetPassword.h"

#include "Common.h"
#include "PasswordHash.h"
#include "SecurityDb.h"
#include "UserPassword.h"

#include <Dialogs.h>
#include <Error.h>
#include <ErrorTrap.h>
#include <Recordset.h>

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kv {

namespace {

const QString OkSource = QStringLiteral("frmSetPassword::cmdOK_Click");

// There is no fallback text here: if a lookup raises, the error leaves the caller.
QString text(const char* key)
{
    return Common::SystemString(QLatin1String(key));
}

// Both boxes are masked and capped at the same length as the login window's password boxes.
QLineEdit* passwordEdit(QWidget* parent, const char* name)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setEchoMode(QLineEdit::Password);
    box->setMaxLength(PasswordHash::MaxLength);
    return box;
}

QString loginOf(const Variant& userID)
{
    const std::shared_ptr<Recordset> rs =
        SecurityDb::query(QStringLiteral("SELECT Login FROM UserInfo WHERE ID = ?"), {userID});
    SecurityDb::Closer closer(rs);
    // An unknown ID raises a user error made of the message followed by the ID as text.
    if (!rs || rs->IsEOF())
        SecurityDb::raiseUserError(text("ErrorMessageUserNotFound") + SecurityDb::text(userID));
    return SecurityDb::text(rs->Fields(0).Value());
}

} // namespace

struct frmSetPassword::Private
{
    Variant userID;
    QLineEdit* txtPassword = nullptr;
    QLineEdit* txtRepeat = nullptr;
};

frmSetPassword::frmSetPassword(const Variant& userID, const QString& sLogin, QWidget* parent)
    : QDialog(parent)
    , d(std::make_unique<Private>())
{
    // The ID is kept for OK, which sets the password for it.
    d->userID = userID;
    setObjectName(QStringLiteral("frmSetPassword"));
    setWindowTitle(text("FormSetPasswordCaption") + QStringLiteral(" <") + sLogin +
                   QLatin1Char('>'));
    auto* layout = new QFormLayout(this);
    d->txtPassword = passwordEdit(this, "txtPassword");
    d->txtRepeat = passwordEdit(this, "txtRepeat");
    layout->addRow(text("FormSetPasswordCaptionPassword"), d->txtPassword);
    layout->addRow(text("FormSetPasswordCaptionRepeat"), d->txtRepeat);
    auto* hint = new QLabel(text("MessagePasswordChangeAtNextLogin"), this);
    hint->setWordWrap(true);
    layout->addRow(hint);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addRow(buttons);
    // OK goes through cmdOK_Click rather than accept, so the dialog closes only after the password
    // has been set.
    connect(buttons, &QDialogButtonBox::accepted, this, &frmSetPassword::cmdOK_Click);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setMinimumWidth(360);
}

frmSetPassword::~frmSetPassword() = default;

QLineEdit* frmSetPassword::passwordBox() const
{
    return d->txtPassword;
}

QLineEdit* frmSetPassword::repeatBox() const
{
    return d->txtRepeat;
}

void frmSetPassword::cmdOK_Click()
{
    try {
        trap(OkSource, [&] {
            // Comparing the two texts and any other checks are left to SetByAdministrator; this
            // dialog only passes them on.
            UserPassword::SetByAdministrator(d->userID, d->txtPassword->text(),
                                             d->txtRepeat->text());
        });
    } catch (const Error& error) {
        // The refusal stays on screen; the typed secrets do not.
        Common::ShowError(error);
        d->txtPassword->clear();
        d->txtRepeat->clear();
        d->txtPassword->setFocus();
        return;
    }
    accept();
}

// An unknown user, or any error raised while building the window, is shown and returns false, and
// no window appears. Cancel and a refused OK that is then cancelled also return false.
bool frmSetPassword::ShowForUser(const Variant& userID, QWidget* owner)
{
    try {
        const QString login =
            trap(QStringLiteral("frmSetPassword::ShowForUser"), [&] { return loginOf(userID); });
        frmSetPassword window(userID, login, owner);
        return Dialogs::instance().exec(window) == QDialog::Accepted;
    } catch (const Error& error) {
        Common::ShowError(error);
        return false;
    }
}

} // namespace kv
