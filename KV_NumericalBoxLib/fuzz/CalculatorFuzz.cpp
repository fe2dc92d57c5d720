// Feeds the calculator engine with property values and key sequences, and the stored
// properties reader with arbitrary streams. A crash, a sanitizer report, a hang or a
// broken invariant (abort) is a finding; a refused stream (kv::Error) is an answer.
//
// Input: byte 0 chooses the part. Even: the engine; bytes 1-2 Decimals, byte 3 the rounding
// pattern, bytes 4-11 a starting Value (any double), then one key per byte: 0-20 the key
// codes, 21-23 a value put of the next 8 bytes, 24 a Decimals put of the next 2 bytes,
// 25 a pattern put of the next byte, 26 a focus loss, anything else no key (100).
// Odd: the rest is a stored-properties stream.

#include <CalculatorEngine.h>
#include <CalculatorStream.h>
#include <Error.h>
#include <Sound.h>

#include <QObject>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

/// Counts the magnitude warnings: the only way to a number that is not finite, besides
/// putting one.
struct CountingSound : kv::Sound
{
    int magnitudeBeeps = 0;
    void beep(int frequency, int) override
    {
        if (frequency == 3000)
            ++magnitudeBeeps;
    }
};

struct Input
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    bool atEnd() const { return at >= size; }
    uint8_t byte() { return atEnd() ? 0 : data[at++]; }
    template <class T> T raw()
    {
        T value{};
        uint8_t bytes[sizeof(T)] = {};
        for (uint8_t& b : bytes)
            b = byte();
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }
};

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void checkDisplay(kv::CalculatorEngine& engine)
{
    const QString text = engine.DisplayStep();
    check(!text.isEmpty());
    check(text.size() < 400);
    if (std::isfinite(engine.Value()))
        check(text.contains(QLatin1Char('.')));
}

void runEngine(Input& in, CountingSound& sound)
{
    kv::CalculatorEngine engine;
    QObject partner;
    engine.setNotifyControl(&partner);
    engine.setDecimals(in.raw<qint16>());
    engine.setRoundPattern(kv::tag_EnmRoundPattern(in.byte() % 5));
    double start = in.raw<double>();
    bool putNonFinite = !std::isfinite(start);
    engine.setValue(start);
    engine.FirstPaint();
    while (!in.atEnd()) {
        const uint8_t key = in.byte();
        if (key <= 20) {
            engine.PressKey(key);
        } else if (key <= 23) {
            const double value = in.raw<double>();
            putNonFinite = putNonFinite || !std::isfinite(value);
            engine.setValue(value);
        } else if (key == 24) {
            engine.setDecimals(in.raw<qint16>());
        } else if (key == 25) {
            engine.setRoundPattern(kv::tag_EnmRoundPattern(in.byte() % 5));
        } else if (key == 26) {
            engine.CancelDelivery();
        } else {
            engine.PressKey(kv::CalcKey::NoKey);
        }
        checkDisplay(engine);
        check(std::isfinite(engine.Value()) || putNonFinite || sound.magnitudeBeeps > 0);
        check(engine.IntegerDigits() <= 255);
    }
}

void runStream(Input& in)
{
    const QByteArray stream(reinterpret_cast<const char*>(in.data + in.at),
                            qsizetype(in.size - in.at));
    try {
        const kv::CalculatorProperties loaded = kv::CalculatorStream::Load(stream);
        // What loads must save and load back to the same properties.
        const kv::CalculatorProperties again =
            kv::CalculatorStream::Load(kv::CalculatorStream::Save(loaded));
        check(std::memcmp(&again.value, &loaded.value, sizeof(double)) == 0);
        check(again.cx == loaded.cx && again.decimals == loaded.decimals);
        check(again.fontBtnColor == loaded.fontBtnColor);
        check(again.font.size == loaded.font.size && again.font.weight == loaded.font.weight);
    } catch (const kv::Error&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CountingSound sound;
    kv::Sound::setInstance(&sound);
    sound.magnitudeBeeps = 0;
    Input in{data, size};
    if (in.byte() % 2 == 0)
        runEngine(in, sound);
    else
        runStream(in);
    return 0;
}
