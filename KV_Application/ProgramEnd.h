#pragma once

#include <functional>

namespace kv {

/// Ends the program at once, as the start form's Shoutdown, Quit and unload do: every
/// window is hidden without being asked, every running event loop returns, and the
/// program's entry returns instead of waiting for events.
class ProgramEnd
{
public:
    static void End();
    /// Whether End was called in this run.
    static bool HasEnded();

    /// Replaces what End does, for tests; an empty handler restores the default.
    static void setHandler(std::function<void()> handler);
    /// Forgets an earlier End. For tests only.
    static void resetForTests();
};

} // namespace kv
