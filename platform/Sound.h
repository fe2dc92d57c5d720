#pragma once

#include "platform_export.h"

namespace kv {

/// Audible signals; tests install a recorder.
class PLATFORM_EXPORT Sound
{
public:
    virtual ~Sound();

    /// A tone of frequency Hz for durationMs; the desktop plays its bell.
    virtual void beep(int frequency, int durationMs);

    static Sound& instance();
    /// Installs sound (not owned); nullptr restores the desktop bell.
    static void setInstance(Sound* sound);
};

} // namespace kv
