#pragma once

#include "kv_systemdata_export.h"

#include <QDialog>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kv {

class LoginProcedure;

/// The login window, and in change mode the password-change window, acting through one
/// LoginProcedure. OK hides it when the procedure accepts; Cancel, Escape and closing it
/// cancel. F4 lets the user type another name where the mode allows it; F6 opens the
/// logins of the named data sources.
class KV_SYSTEMDATA_EXPORT frmLogin : public QDialog
{
    Q_OBJECT

public:
    explicit frmLogin(LoginProcedure& procedure, QWidget* parent = nullptr);
    ~frmLogin() override;

    LoginProcedure& procedure() const;
    /// Whether the user-name box takes typing.
    bool isUserNameLocked() const;

    void cmdOK_Click();
    void cmdCancel_Click();
    /// F4 unlocks the user-name box unless the mode or change mode forbids it; F6 opens
    /// the data-source logins dialog.
    void Form_KeyDown(int key);

    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Private;
    std::unique_ptr<Private> const d;
};

} // namespace kv
