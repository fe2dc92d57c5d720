#pragma once

#include "kv_systemdata_export.h"

#include <QDialog>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace kv {

/// The logins of the named data sources: a grid of data source, login and masked
/// password, edited through one box laid over the current cell. OK stores the logins,
/// Cancel keeps them in memory only, Check stores them and tests the connection of the
/// current row's data source.
class KV_SYSTEMDATA_EXPORT frmChangeDBLogin : public QDialog
{
    Q_OBJECT

public:
    explicit frmChangeDBLogin(QWidget* parent = nullptr);
    ~frmChangeDBLogin() override;

    /// Loads the table and shows the dialog modally over owner; a table that cannot be
    /// loaded is raised and nothing is shown.
    static void ShowDialog(QWidget* owner);

    /// Reloads the table from the settings and the keyring and fills the grid.
    void Form_Load();
    void OKButton_Click();
    void CancelButton_Click();
    void cmdCheck_Click();

    QTableWidget* grid() const;
    QLineEdit* txtWrapper() const;

    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Private;
    std::unique_ptr<Private> const d;
};

} // namespace kv
