#pragma once

#include <QMdiArea>

namespace kv {

/// The area of the main window beside the start form; every list and edit window is one
/// of its sub-windows. F12 reloads the metadata and the enumerations.
class frmBackGround : public QMdiArea
{
    Q_OBJECT

public:
    explicit frmBackGround(QWidget* parent = nullptr);
    ~frmBackGround() override;

    /// The main window's layout places the background beside the start form; this only
    /// empties the error collection.
    void MoveForm(int vMenuWidth, int vMenuTop);
    /// F12 (key code 123) reloads the metadata, the enumerations and the navigation tree,
    /// then says so; a failure is shown.
    void Form_KeyUp(int KeyCode);

protected:
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void prv_KeepKeysForWindows();
};

} // namespace kv
