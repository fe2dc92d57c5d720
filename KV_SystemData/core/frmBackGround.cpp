/*
 * Runs the sub-window area of the main window. A window-wide Ctrl+F4 closes the active sub-window.
 * Each activation narrows the system-menu keys of every sub-window and selects the activated
 * window's node in the navigation tree by its "Key" property. A released F12 goes from
 * keyReleaseEvent to Form_KeyUp, which reloads the metadata, the enumerations and the navigation
 * tree, and shows any failure instead of letting it leave the key event.
 */
#include "frmBackGround.h"

#include "Common.h"
#include "MetaData.h"
#include "StartForm.h"
#include "SystemText.h"

#include <Dialogs.h>
#include <ErrorTrap.h>

#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QShortcut>

namespace kv {

namespace {

constexpr int KeyF12 = 123;

// Fails with a type mismatch when the reference "MetaData" is no MetaData. The steps run in order,
// so the tree is rebuilt from the metadata just reloaded, and the message comes only after all
// three succeeded.
void prv_ReloadMetaData()
{
    auto metaData = Common::SystemReferenceAs<MetaData>(QStringLiteral("MetaData"));
    if (!metaData)
        throw Error::typeMismatch();
    metaData->Initialize();
    metaData->LoadEnums();
    StartForm::LoadNavigationTree();
    Dialogs::instance().messageBox(
        SystemText::get(QStringLiteral("MessageMetaDataReloaded"),
                        QStringLiteral("The metadata has been reloaded.")),
        QString(), vbOKOnly | vbInformation);
}

} // namespace

frmBackGround::frmBackGround(QWidget* parent)
    : QMdiArea(parent)
{
    setObjectName(QStringLiteral("frmBackGround"));
    setBackground(palette().brush(QPalette::Inactive, QPalette::Mid));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Ctrl+F4 closes the active window, as in any multi-window program, wherever the focus
    // is in the main window.
    auto* closeActive = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4), this);
    closeActive->setContext(Qt::WindowShortcut);
    connect(closeActive, &QShortcut::activated, this, [this] {
        if (QMdiSubWindow* active = activeSubWindow())
            active->close();
    });
    // This runs on every activation, so sub-windows added since the last one also get their menu
    // keys narrowed. A null window means none is active, and then no node is selected.
    connect(this, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* active) {
        prv_KeepKeysForWindows();
        if (active && active->widget())
            StartForm::SelectWindowNode(active->widget()->property("Key").toString());
    });
}

frmBackGround::~frmBackGround() = default;

void frmBackGround::prv_KeepKeysForWindows()
{
    // The keys of a sub-window's system menu (Ctrl+F4, Ctrl+W ...) would clash with the
    // background's Ctrl+F4 and with the edit window's own keys: they work only while the
    // menu is open.
    for (QMdiSubWindow* sub : subWindowList()) {
        if (QMenu* menu = sub->systemMenu()) {
            for (QAction* action : menu->actions())
                action->setShortcutContext(Qt::WidgetShortcut);
        }
    }
}

void frmBackGround::MoveForm(int, int)
{
    Common::ClearErrorCollection();
}

void frmBackGround::Form_KeyUp(int KeyCode)
{
    // Any other code returns at once, so callers may pass every released key here.
    if (KeyCode != KeyF12)
        return;
    try {
        prv_ReloadMetaData();
    } catch (...) {
        Common::ShowError(currentError().description(),
                          QStringLiteral("frmBackGround::Form_KeyUp"));
    }
}

void frmBackGround::keyReleaseEvent(QKeyEvent* event)
{
    // Auto-repeats are skipped, so a held F12 reloads once, on the real release. Every other key
    // keeps the area's default handling.
    if (event->key() == Qt::Key_F12 && !event->isAutoRepeat()) {
        event->accept();
        Form_KeyUp(KeyF12);
        return;
    }
    QMdiArea::keyReleaseEvent(event);
}

} // namespace kv
