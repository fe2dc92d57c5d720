#pragma once

#include "kv_systemdata_export.h"

#include <Variant.h>

#include <QDialog>

#include <memory>

class QLineEdit;

namespace kv {

/// The window in which an administrator gives a user a password, typed twice. OK stores
/// it (UserPassword::SetByAdministrator) and closes; a refusal is shown and the window
/// stays open with the boxes emptied. Cancel stores nothing.
class KV_SYSTEMDATA_EXPORT frmSetPassword : public QDialog
{
    Q_OBJECT

public:
    /// For the user userID whose login is sLogin (shown in the caption).
    frmSetPassword(const Variant& userID, const QString& sLogin, QWidget* parent = nullptr);
    ~frmSetPassword() override;

    /// Shows the window modally (through the Dialogs service) for the user userID; the
    /// login is read from UserInfo. True when a password was stored. Errors are shown.
    /// For the Users list and the user's edit window.
    static bool ShowForUser(const Variant& userID, QWidget* owner = nullptr);

    QLineEdit* passwordBox() const;
    QLineEdit* repeatBox() const;
    void cmdOK_Click();

private:
    struct Private;
    std::unique_ptr<Private> const d;
};

} // namespace kv
