#pragma once

#include <Sound.h>

#include <QList>

namespace kv::testing {

/// Records beeps instead of playing them. Installs itself for its lifetime.
class RecordingSound : public Sound
{
public:
    struct Beep
    {
        int frequency;
        int durationMs;
    };

    RecordingSound() { Sound::setInstance(this); }
    ~RecordingSound() override { Sound::setInstance(nullptr); }

    void beep(int frequency, int durationMs) override { m_beeps.append({frequency, durationMs}); }
    const QList<Beep>& beeps() const { return m_beeps; }

private:
    QList<Beep> m_beeps;
};

} // namespace kv::testing
