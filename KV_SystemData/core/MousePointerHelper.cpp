/*
 * Keeps one process-wide stack of override-pointer shapes. Push saves the current override shape,
 * or -1 when none is set, and shows the wait cursor. Pop restores the top entry, and SetDefault
 * clears every override while leaving the stack as it is. Each call then processes pending events
 * so the new pointer appears before a long operation blocks the event loop. Without a
 * QGuiApplication no pointer is changed, but the stack still grows and shrinks.
 */
#include "MousePointerHelper.h"

#include <QCursor>
#include <QGuiApplication>

#include <cstdint>
#include <vector>

namespace kv {

namespace {

/// The shape shown when no override is set.
constexpr std::int16_t DefaultPointer = -1;

std::vector<std::int16_t>& stack()
{
    // A function-local static, built on first use.
    static std::vector<std::int16_t> shapes;
    return shapes;
}

bool hasGuiApplication()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

std::int16_t currentPointer()
{
    if (!hasGuiApplication())
        return DefaultPointer;
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor ? std::int16_t(cursor->shape()) : DefaultPointer;
}

void setPointer(std::int16_t shape)
{
    if (!hasGuiApplication())
        return;
    if (shape == DefaultPointer) {
        // Each restoreOverrideCursor undoes only one level of Qt's own override stack, so the loop
        // empties all of it, including overrides set by other code.
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
        return;
    }
    const QCursor cursor{Qt::CursorShape(shape)};
    // Replacing the top override in place means repeated pushes do not deepen Qt's own override
    // stack.
    if (QGuiApplication::overrideCursor())
        QGuiApplication::changeOverrideCursor(cursor);
    else
        QGuiApplication::setOverrideCursor(cursor);
}

void letPendingMessagesRun()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

} // namespace

void MousePointerHelper::Push()
{
    stack().push_back(currentPointer());
    setPointer(std::int16_t(Qt::WaitCursor));
    letPendingMessagesRun();
}

void MousePointerHelper::Pop()
{
    if (!stack().empty()) {
        setPointer(stack().back());
        stack().pop_back();
    }
    letPendingMessagesRun();
}

void MousePointerHelper::SetDefault()
{
    setPointer(DefaultPointer);
    letPendingMessagesRun();
}

int MousePointerHelper::depth()
{
    return int(stack().size());
}

} // namespace kv
