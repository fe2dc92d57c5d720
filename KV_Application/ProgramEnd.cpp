#include "ProgramEnd.h"

#include <QApplication>
#include <QWidget>

namespace kv {

namespace {

struct State
{
    bool ended = false;
    std::function<void()> handler;
};

State& state()
{
    static State s;
    return s;
}

void endNow()
{
    // Hidden, not closed: closing would ask the main window's exit question again.
    for (QWidget* window : QApplication::topLevelWidgets())
        window->hide();
    QCoreApplication::exit(0);
}

} // namespace

void ProgramEnd::End()
{
    state().ended = true;
    if (state().handler)
        state().handler();
    else
        endNow();
}

bool ProgramEnd::HasEnded()
{
    return state().ended;
}

void ProgramEnd::setHandler(std::function<void()> handler)
{
    state().handler = std::move(handler);
}

void ProgramEnd::resetForTests()
{
    state().ended = false;
}

} // namespace kv
