#pragma once

#include "CertificateStore.h"

#include <QDialog>

#include <memory>
#include <vector>

class QMenu;
class QTreeWidget;

namespace kv::crypto {

/// Lets the user pick one of several certificates: one row per candidate, the first
/// selected; "&Выбрать", a double click or Enter choose, "&Подробнее" shows the
/// certificate's description. Closing the window cancels.
class CertificateSelectionDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CertificateSelectionDialog(const std::vector<StoreEntry>& candidates,
                                        QWidget* parent = nullptr);
    ~CertificateSelectionDialog() override;

    /// Index of the chosen candidate, -1 when cancelled or no row is selected.
    int chosenIndex() const;
    QTreeWidget* list() const;
    QMenu* contextMenu() const;

    /// Shows the dialog over the active window through the Dialogs service and returns
    /// the chosen index, -1 when cancelled. Where nobody can answer it (no display, a
    /// platform without a screen such as offscreen, or a call from a thread other than
    /// the one running the application's events) it is cancelled at once.
    static int choose(const std::vector<StoreEntry>& candidates);

public Q_SLOTS:
    /// Ends the dialog with the selected row; with none it counts as cancel.
    void chooseSelected();
    /// Shows the description of the selected certificate; nothing without a selection.
    void showDetails();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Private;
    std::unique_ptr<Private> const d;
};

} // namespace kv::crypto
