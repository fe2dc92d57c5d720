#include "frmBackGround.h"

#include "Common.h"
#include "MetaData.h"
#include "StartForm.h"

#include <Dialogs.h>
#include <ErrorTrap.h>

#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QShortcut>

namespace kv {

namespace {

constexpr int KeyF12 = 123;

void prv_ReloadMetaData()
{
    auto metaData = Common::SystemReferenceAs<MetaData>(QStringLiteral("MetaData"));
    if (!metaData)
        throw Error::typeMismatch();
    metaData->Initialize();
    metaData->LoadEnums();
    StartForm::LoadNavigationTree();
    Dialogs::instance().messageBox(QStringLiteral("MetaData has been reloaded."), QString(),
                                   vbOKOnly);
}

} // namespace

frmBackGround::frmBackGround(QWidget* parent)
    : QMdiArea(parent)
{
    setObjectName(QStringLiteral("frmBackGround"));
    setBackground(palette().brush(QPalette::Inactive, QPalette::Mid));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Ctrl+F4 closes the active window, as in any multi-window program.
    auto* closeActive = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4), this);
    closeActive->setContext(Qt::WidgetWithChildrenShortcut);
    connect(closeActive, &QShortcut::activated, this, [this] {
        if (QMdiSubWindow* active = activeSubWindow())
            active->close();
    });
    connect(this, &QMdiArea::subWindowActivated, this, [](QMdiSubWindow* active) {
        if (active && active->widget())
            StartForm::SelectWindowNode(active->widget()->property("Key").toString());
    });
}

frmBackGround::~frmBackGround() = default;

void frmBackGround::MoveForm(int, int)
{
    Common::ClearErrorCollection();
}

void frmBackGround::Form_KeyUp(int KeyCode)
{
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
    if (event->key() == Qt::Key_F12 && !event->isAutoRepeat()) {
        event->accept();
        Form_KeyUp(KeyF12);
        return;
    }
    QMdiArea::keyReleaseEvent(event);
}

} // namespace kv
