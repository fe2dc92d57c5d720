/*
 * A dialog that polls a non-blocking connection step on a 20 ms timer while the event loop keeps
 * running. Each tick calls the step, and any result other than Waiting ends the dialog. When the
 * positive timeout has passed since construction, it ends as TimedOut. Cancel or Esc ends it as
 * Cancelled. finish keeps only the first outcome and closes with Accepted for Connected and
 * Rejected for everything else, so callers read outcome() to learn the reason.
 */
#include "PostgresConnectDialog.h"

#include <SystemText.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kv {

namespace {

constexpr int StepIntervalMs = 20;

} // namespace

PostgresConnectDialog::PostgresConnectDialog(const QString& dataSource, Step step, int timeoutMs,
                                             QWidget* parent)
    : QDialog(parent)
    , m_step(std::move(step))
    , m_timeoutMs(timeoutMs)
    , m_timer(new QTimer(this))
{
    setWindowTitle(
        SystemText::get(QStringLiteral("FormConnectingCaption"), QStringLiteral("Connecting")));
    setObjectName(QStringLiteral("PostgresConnectDialog"));
    auto* layout = new QVBoxLayout(this);
    const QString text = SystemText::get(QStringLiteral("MessageConnectingToDatabase"),
                                         QStringLiteral("Connecting to the database %1…"));
    auto* label = new QLabel(QString(text).replace(QStringLiteral("%1"), dataSource), this);
    label->setObjectName(QStringLiteral("lblConnecting"));
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* progress = new QProgressBar(this);
    // A busy indicator: the time a server takes to answer is unknown.
    progress->setRange(0, 0);
    layout->addWidget(progress);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &PostgresConnectDialog::reject);
    layout->addWidget(buttons);
    setMinimumWidth(360);
    // The timeout is counted from construction, not from when the dialog is shown.
    m_clock.start();
    connect(m_timer, &QTimer::timeout, this, &PostgresConnectDialog::advance);
    m_timer->start(StepIntervalMs);
}

PostgresConnectDialog::~PostgresConnectDialog() = default;

void PostgresConnectDialog::reject()
{
    finish(Outcome::Cancelled);
}

void PostgresConnectDialog::advance()
{
    const Outcome stepped = m_step();
    if (stepped != Outcome::Waiting)
        return finish(stepped);
    // A timeout of zero or less means no limit. On the tick that passes the limit, the step is
    // still tried once before TimedOut is set.
    if (m_timeoutMs > 0 && m_clock.elapsed() >= m_timeoutMs)
        finish(Outcome::TimedOut);
}

void PostgresConnectDialog::finish(Outcome outcome)
{
    // Only the first outcome counts: a cancel arriving after the step has finished cannot
    // overwrite it, and done runs once.
    if (m_outcome != Outcome::Waiting)
        return;
    m_outcome = outcome;
    m_timer->stop();
    done(outcome == Outcome::Connected ? Accepted : Rejected);
}

} // namespace kv
