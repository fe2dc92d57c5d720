/*
 * Saves and restores window placement in the per-user settings, keyed by the application title and
 * the window's section, and also centres windows and waits for their child controls to load.
 * Positions are stored relative to the background window's origin, and loading clamps them to zero
 * or more before FormFrame::move applies them. The load methods swallow every failure and then
 * empty the error collection, so a missing or unreadable setting never surfaces.
 * CheckLoadingControls polls the child controls with growing pauses and logs a late success as a
 * system event.
 */
#include "Common.h"

#include "FormFrame.h"
#include "SystemEvents.h"

#include <Clock.h>
#include <ErrorTrap.h>
#include <Twips.h>
#include <UserSettings.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace kv {

namespace {

// Attempt k sleeps 100 times k ms, so five attempts wait 100+200+300+400+500 = 1500 ms in all
// before giving up.
constexpr int LoadAttempts = 5;
constexpr int DefaultListSizeTwips = 5000;
// These error numbers let prv_ReadControlClassName fail the same way a control that is not loaded
// yet would.
constexpr int ObjectVariableNotSet = 91;
constexpr int ObjectDoesNotSupport = 438;

QString application()
{
    return Common::SystemValue(QStringLiteral("ApplicationTitle"));
}

/// The settings section of a window: its ClassName, else its class.
QString section(const QWidget& frm)
{
    const QVariant name = frm.property("ClassName");
    if (name.isValid())
        return name.toString();
    // Without a ClassName property, the class name after its last namespace is used: for
    // kv::EditForm the section is EditForm.
    return QString::fromLatin1(frm.metaObject()->className()).section(QStringLiteral("::"), -1);
}

void store(const QWidget& frm, const char* key, int value)
{
    UserSettings::save(application(), section(frm), QLatin1String(key), QString::number(value));
}

/// A stored number, or fallback when the key is absent.
int stored(const QWidget& frm, const char* key, int fallback)
{
    const QString text = UserSettings::get(application(), section(frm), QLatin1String(key),
                                           QString::number(fallback));
    // The stored text, or the fallback written as text, is turned back into a number through
    // Variant.
    return Variant(text).toLong();
}

/// Reads ClassName of the named child control; raises like a control not loaded yet.
void prv_ReadControlClassName(const QWidget& frm, const QStringList& names)
{
    // The first name that exists decides the result: a GroupView_0 lacking ClassName fails even
    // when a GroupView would answer, and finding no name at all raises error 91.
    for (const QString& name : names) {
        const QObject* control = frm.findChild<QObject*>(name);
        if (!control)
            continue;
        if (!control->property("ClassName").isValid())
            throw Error(ObjectDoesNotSupport,
                        QStringLiteral("Object doesn't support this property or method"));
        return;
    }
    throw Error(ObjectVariableNotSet,
                QStringLiteral("Object variable or With block variable not set"));
}

void prv_ReadControls(const QWidget& frm, bool bWithGW)
{
    prv_ReadControlClassName(frm, {QStringLiteral("ObjectEdit")});
    if (bWithGW)
        prv_ReadControlClassName(frm, {QStringLiteral("GroupView_0"), QStringLiteral("GroupView")});
}

} // namespace

void Common::SaveEditFormLocation(QWidget& frm)
{
    const QPoint origin = FormFrame::backgroundOrigin(frm);
    const QPoint position = FormFrame::position(frm);
    store(frm, "EditScaleLeft", position.x() - origin.x());
    store(frm, "EditScaleTop", position.y() - origin.y());
}

void Common::LoadEditFormLocation(QWidget& frm)
{
    try {
        const int left = std::max(0, stored(frm, "EditScaleLeft", 0));
        const int top = std::max(0, stored(frm, "EditScaleTop", 0));
        FormFrame::move(frm, left, top);
    } catch (...) {
    }
    ClearErrorCollection();
}

void Common::SaveListFormLocation(QWidget& frm, bool bCorrectByBG)
{
    // A hidden frame is not saved, so its last stored placement is kept.
    if (!FormFrame::frameOf(frm).isVisible())
        return;
    store(frm, "ListWindowState", FormFrame::windowState(frm));
    // The state is stored first and then reset to 0, so the geometry stored next belongs to state
    // 0; LoadListFormLocation reapplies the state after moving.
    FormFrame::setWindowState(frm, 0);
    const QSize size = FormFrame::size(frm);
    store(frm, "ListScaleWidth", size.width());
    store(frm, "ListScaleHeight", size.height());
    // With bCorrectByBG false the origin is (0,0), so the position is stored unchanged.
    const QPoint origin = bCorrectByBG ? FormFrame::backgroundOrigin(frm) : QPoint();
    const QPoint position = FormFrame::position(frm);
    store(frm, "ListScaleLeft", position.x() - origin.x());
    store(frm, "ListScaleTop", position.y() - origin.y());
}

void Common::LoadListFormLocation(QWidget& frm, bool bOnlyLocation)
{
    try {
        if (bOnlyLocation) {
            // Only the size is restored and the window goes to 0,0, with its current inner size as
            // the fallback.
            const QSize inner = FormFrame::scaleSize(frm);
            FormFrame::move(frm, 0, 0, stored(frm, "ListScaleWidth", inner.width()),
                            stored(frm, "ListScaleHeight", inner.height()));
        } else {
            FormFrame::move(frm, std::max(0, stored(frm, "ListScaleLeft", 0)),
                            std::max(0, stored(frm, "ListScaleTop", 0)),
                            stored(frm, "ListScaleWidth", DefaultListSizeTwips),
                            stored(frm, "ListScaleHeight", DefaultListSizeTwips));
        }
        const int state = stored(frm, "ListWindowState", 0);
        if (state != 0)
            FormFrame::setWindowState(frm, state);
    } catch (...) {
    }
    ClearErrorCollection();
}

void Common::SetCenterScreenOrientation(QWidget& frm)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QSize inner = FormFrame::scaleSize(frm);
    // The screen size is converted to twips to match scaleSize and move; an area width of 19200
    // and an inner width of 9600 put the left edge at 4800.
    const QSize area(int(pixelsToTwipsX(screen->geometry().width())),
                     int(pixelsToTwipsY(screen->geometry().height())));
    FormFrame::move(frm, (area.width() - inner.width()) / 2, (area.height() - inner.height()) / 2);
}

void Common::CheckLoadingControls(QWidget& frm, bool bWithGW)
{
    const QString source = QStringLiteral("Common::prv_CheckLoadingControls");
    QString lastFailure;
    try {
        for (int attempt = 1; attempt <= LoadAttempts; ++attempt) {
            // Pausing and then pumping events gives a control that is still being created a chance
            // to appear before each check.
            Clock::instance().sleep(100 * attempt);
            QCoreApplication::processEvents();
            try {
                prv_ReadControls(frm, bWithGW);
            } catch (const Error& e) {
                // Only the last failure's text is kept; it is appended to the final message.
                lastFailure = e.description();
                continue;
            }
            if (attempt > 1)
                SystemEvents::RegisterSystemEventInternal(
                    QStringLiteral("SystemCriticalError"),
                    QStringLiteral("Control has been loaded, try: ") + QString::number(attempt));
            return;
        }
    } catch (...) {
        SaveLastError(currentError().description(), source);
        RaiseError();
    }
    // This is reached only after all five attempts have failed.
    RaiseError(QStringLiteral("Failed to load control.") + lastFailure, source, true,
               SystemCritical);
}

} // namespace kv
