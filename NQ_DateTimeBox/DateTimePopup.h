#pragma once

#include "nq_datetimebox_export.h"

#include <QFrame>
#include <QPointer>

#include <optional>

namespace kv {

class DateTimeBox;

/// The one pop-up window of the process that a date/time box opens below itself. It
/// ends by applying a choice or by cancelling (Escape, a click elsewhere, closing); either
/// way its owner gets UnloadAdditionForm and the window goes.
class NQ_DATETIMEBOX_EXPORT DateTimePopup : public QFrame
{
    Q_OBJECT

public:
    ~DateTimePopup() override;

    DateTimeBox* owner() const { return m_owner; }
    /// The open pop-up of the process, if any.
    static DateTimePopup* current();
    /// Closes without changing the owner.
    void cancel();
    bool isFinished() const { return m_finished; }

protected:
    explicit DateTimePopup(DateTimeBox* owner);

    /// oleDate becomes the owner's value, the owner's empty state ends, the pop-up closes.
    void apply(double oleDate);
    /// Sizes the window to innerSize plus its frame and shows it right-aligned below the
    /// owner, or above it when it would pass the bottom of the screen.
    void showBelowOwner(const QSize& innerSize);

    void closeEvent(QCloseEvent* event) override;
    /// A press outside the window closes it; on the owner's drop-down button that press
    /// is not passed on, or the button would open the pop-up again.
    void mousePressEvent(QMouseEvent* event) override;
    bool isOutside(const QMouseEvent* event) const;

private:
    void finish(std::optional<double> choice);

    QPointer<DateTimeBox> m_owner;
    bool m_finished = false;
};

} // namespace kv
