#pragma once

#include "kv_systemdata_export.h"

#include <Variant.h>

#include <QList>
#include <QObject>

class QTimer;

namespace kv {

struct DatabaseChange;

/// Carries what other programs save, add and delete in the default data source to the
/// open windows, through the form refresher: a known object as RefreshForm of its class
/// (lists reload its row, view-only edit windows of it their values), an unknown change
/// as RefreshShownData. A brief note in the main window's status bar says what changed.
///
/// It looks every IntervalMs, and at once when the data service says something arrived,
/// but only while the user is not in the middle of something: no modal window or pop-up
/// open, no mouse button held, no long operation running. The metadata setting
/// "LiveChanges" (default True) switches it off.
class KV_SYSTEMDATA_EXPORT LiveChanges : public QObject
{
    Q_OBJECT

public:
    static constexpr int IntervalMs = 250;
    /// How long the status-bar note stays.
    static constexpr int NoteMs = 8000;

    explicit LiveChanges(QObject* parent = nullptr);
    ~LiveChanges() override;

    /// Starts watching when the setting allows and the data service can; false otherwise.
    bool Start();
    void Stop();
    bool isWatching() const;
    /// Takes and shows the waiting changes now, unless the user is busy.
    void CheckNow();

    /// Whether the metadata setting "LiveChanges" is on (a missing setting is).
    static bool IsEnabledBySetting();

Q_SIGNALS:
    /// Once for every change taken from the data service, before the windows show it;
    /// className is empty for a change nobody can name.
    void ChangeTaken(const QString& className, const kv::Variant& id);

private:
    bool prv_IsUserBusy() const;
    void prv_Apply(const QList<DatabaseChange>& changes);
    QString prv_Describe(const DatabaseChange& change) const;
    void prv_ShowNote(const QStringList& what);

    QTimer* m_timer;
    bool m_checking = false;
};

} // namespace kv
