/*
 * Brings database changes made by other programs into the open windows. Start registers a callback
 * with the data service through WatchChanges and starts a timer; the callback and the timer both
 * lead to CheckNow. CheckNow skips its turn while the user is busy, otherwise takes the pending
 * changes, emits ChangeTaken for each one, removes duplicates and passes the rest through the
 * shared FormRefresher. A status bar note then names the changed objects. Whether watching is on
 * is the timer's state, so Start and Stop both rely on it.
 */
#include "LiveChanges.h"

#include "Common.h"
#include "FormRefresher.h"
#include "MetaData.h"
#include "MousePointerHelper.h"
#include "TFormType.h"

#include <ErrorTrap.h>
#include <IDatabaseChanges.h>

#include <QApplication>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>

namespace kv {

namespace {

Q_LOGGING_CATEGORY(lcLive, "kv.livechanges")

/// Objects named in one note; more are counted as "...".
constexpr int NoteItems = 3;

// Null when no DataService is registered or it does not implement IDatabaseChanges.
IDatabaseChanges* databaseChanges()
{
    if (!Common::CheckSystemReference(QStringLiteral("DataService")))
        return nullptr;
    return dynamic_cast<IDatabaseChanges*>(
        Common::SystemReference(QStringLiteral("DataService")).get());
}

std::shared_ptr<FormRefresher> formRefresher()
{
    if (!Common::CheckSystemReference(QStringLiteral("FormRefresher")))
        return nullptr;
    return Common::SystemReferenceAs<FormRefresher>(QStringLiteral("FormRefresher"));
}

bool sameChange(const DatabaseChange& a, const DatabaseChange& b)
{
    // Class names compare case-insensitively and ids compare as text, so "Customer" with 5 equals
    // "customer" with "5".
    return a.className.compare(b.className, Qt::CaseInsensitive) == 0 &&
           a.id.toString() == b.id.toString();
}

/// Each object once; an unknown change stands for all of them.
QList<DatabaseChange> distinct(const QList<DatabaseChange>& changes)
{
    QList<DatabaseChange> result;
    for (const DatabaseChange& change : changes) {
        // A single unknown change replaces the whole result, so prv_Apply only asks every window
        // to reload what it shows.
        if (!change.isKnown())
            return {change};
        const bool seen = std::any_of(result.cbegin(), result.cend(),
                                      [&](const auto& other) { return sameChange(change, other); });
        if (!seen)
            result.append(change);
    }
    return result;
}

} // namespace

LiveChanges::LiveChanges(QObject* parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("LiveChanges"));
    // The timer belongs to this object, and each timeout runs CheckNow.
    m_timer->setInterval(IntervalMs);
    connect(m_timer, &QTimer::timeout, this, &LiveChanges::CheckNow);
}

LiveChanges::~LiveChanges()
{
    Stop();
}

bool LiveChanges::IsEnabledBySetting()
{
    QString value;
    try {
        // A setting that cannot be read clears the error collection and counts as empty, so
        // watching stays on.
        value = Common::SystemSetting(QStringLiteral("LiveChanges")).toString().trimmed();
    } catch (...) {
        Common::ClearErrorCollection();
    }
    // Off only for "0" or for "False" and "No" in any case; for example, "no" turns it off, while
    // "" and "Yes" leave it on.
    return value.isEmpty() || !(value.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 ||
                                value == QLatin1String("0") ||
                                value.compare(QLatin1String("No"), Qt::CaseInsensitive) == 0);
}

bool LiveChanges::Start()
{
    // Stop first, so a second Start ends the earlier watch before it registers a new one.
    Stop();
    IDatabaseChanges* changes = databaseChanges();
    if (!changes || !IsEnabledBySetting())
        return false;
    try {
        // The QPointer keeps a callback that arrives after destruction from touching this object;
        // singleShot(0) runs the check from the event loop.
        QPointer<LiveChanges> self(this);
        changes->WatchChanges(QString(), [self] {
            // Out of the data service's call: the windows reload through it.
            if (self)
                QTimer::singleShot(0, self.data(), &LiveChanges::CheckNow);
        });
    } catch (...) {
        qCWarning(lcLive).noquote()
            << "Other programs' changes are not watched:" << currentError().description();
        Common::ClearErrorCollection();
        // Returns with the timer stopped, so isWatching stays false.
        return false;
    }
    m_timer->start();
    return true;
}

void LiveChanges::Stop()
{
    // Watching is the timer's state, so when the timer is not running StopWatchingChanges is not
    // called.
    if (!m_timer->isActive())
        return;
    m_timer->stop();
    if (IDatabaseChanges* changes = databaseChanges())
        changes->StopWatchingChanges();
}

bool LiveChanges::isWatching() const
{
    return m_timer->isActive();
}

bool LiveChanges::prv_IsUserBusy() const
{
    return QApplication::activeModalWidget() || QApplication::activePopupWidget() ||
           QGuiApplication::mouseButtons() != Qt::NoButton || MousePointerHelper::depth() > 0;
}

void LiveChanges::CheckNow()
{
    // m_checking blocks a second check while handlers of this one are still running; a busy user
    // only delays the check until the next tick.
    if (m_checking || !isWatching() || prv_IsUserBusy())
        return;
    IDatabaseChanges* source = databaseChanges();
    if (!source)
        return;
    m_checking = true;
    QList<DatabaseChange> changes;
    try {
        changes = source->TakeChanges();
    } catch (...) {
        // The program's own statements report a lost database; the next look tries again.
        Common::ClearErrorCollection();
    }
    // Emitted for every change as taken, duplicates included, before they are merged.
    for (const DatabaseChange& change : std::as_const(changes))
        Q_EMIT ChangeTaken(change.className, change.id);
    if (!changes.isEmpty())
        prv_Apply(distinct(changes));
    m_checking = false;
}

void LiveChanges::prv_Apply(const QList<DatabaseChange>& changes)
{
    const std::shared_ptr<FormRefresher> refresher = formRefresher();
    if (!refresher)
        return;
    QStringList what;
    for (const DatabaseChange& change : changes) {
        if (!change.isKnown()) {
            // Windows whose data changed add their captions to what, so they appear in the note.
            refresher->DoRefreshShownData(what);
            continue;
        }
        // Copied because DoRefreshForm takes the id by non-const reference; a subscriber can
        // change only the copy.
        Variant id = change.id;
        refresher->DoRefreshForm(change.className, TFormType::Edit, id);
        what << prv_Describe(change);
    }
    prv_ShowNote(what);
}

QString LiveChanges::prv_Describe(const DatabaseChange& change) const
{
    QString caption = change.className;
    try {
        // The caption falls back to the class name when there is no MetaData or the lookup fails.
        if (const auto metaData = Common::SystemReferenceAs<MetaData>(QStringLiteral("MetaData")))
            caption = metaData->GetClassProperties(change.className).FormCaption;
    } catch (...) {
        Common::ClearErrorCollection();
    }
    const QString id = change.id.toString();
    // For example, caption "Orders" with id 42 gives "Orders (42)".
    return id.isEmpty() ? caption : caption + QStringLiteral(" (") + id + u')';
}

void LiveChanges::prv_ShowNote(const QStringList& what)
{
    if (what.isEmpty())
        return;
    auto* mainForm =
        qobject_cast<QMainWindow*>(Common::CheckSystemReference(QStringLiteral("MainForm"))
                                       ? Common::SystemReference(QStringLiteral("MainForm")).get()
                                       : nullptr);
    if (!mainForm)
        return;
    // For example, five entries a to e give "a, b, c, ...".
    QString text = what.mid(0, NoteItems).join(QStringLiteral(", "));
    if (what.size() > NoteItems)
        text += QStringLiteral(", ...");
    // The note starts with the StatusChangedByAnotherUser system string and disappears after
    // NoteMs milliseconds.
    mainForm->statusBar()->showMessage(
        Common::SystemString(QStringLiteral("StatusChangedByAnotherUser")) + u' ' + text, NoteMs);
}

} // namespace kv
