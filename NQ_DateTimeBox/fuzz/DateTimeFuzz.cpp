// Plays arbitrary key sequences, texts and property puts on the date/time engine, and
// arbitrary streams on the box's loader. Whatever the input, the stored value must stay a
// valid date (year 100-9999, a real day and time), the text must hold every field it
// names, and a refused stream must leave the box as it was. A crash, a sanitizer report,
// a hang or a trap below is a finding; a kv::Error from the loader is the expected answer.
//
// Input: the first byte picks the target (odd: stream loader with the rest as the
// stream); for the engine the rest is a program of one-byte operations with arguments.

#include <Clock.h>
#include <DateTimeBox.h>
#include <DateTimeEngine.h>
#include <Error.h>
#include <OleDate.h>
#include <StoredProperties.h>
#include <Variant.h>

#include <QApplication>

#include <cstdint>
#include <cstring>

namespace {

/// Stands still unless the program moves it, so that runs repeat.
class StillClock : public kv::Clock
{
public:
    QDateTime now() const override { return QDateTime(QDate(2026, 1, 15), QTime(10, 0)); }
    qint64 monotonicMs() const override { return m_ms; }
    void sleep(int ms) override { m_ms += ms; }
    void advance(qint64 ms) { m_ms += ms; }

private:
    qint64 m_ms = 1000000;
};

class Input
{
public:
    Input(const uint8_t* data, size_t size)
        : m_data(data)
        , m_size(size)
    {}

    bool atEnd() const { return m_pos >= m_size; }
    uint8_t byte() { return atEnd() ? 0 : m_data[m_pos++]; }
    double number()
    {
        uint8_t bytes[8] = {};
        for (uint8_t& b : bytes)
            b = byte();
        double value;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }
    QString text()
    {
        const size_t length = byte() % 16;
        QByteArray bytes;
        for (size_t i = 0; i < length && !atEnd(); ++i)
            bytes.append(char(byte()));
        return QString::fromUtf8(bytes);
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void checkEngine(const kv::DateTimeEngine& engine)
{
    check(kv::DateTimeFields::fromOleDate(engine.storedValue()).isValid());
    const QString text = engine.text();
    for (int field = 1; field <= 3; ++field) {
        const kv::DateTimeEngine::FieldSpan span = engine.fieldSpan(field);
        check(span.start >= 0 && span.start + span.length <= text.size());
    }
    check(engine.activeField() >= 0 && engine.activeField() <= 3);
    check(engine.dateDelimiterBytes().size() <= kv::DateTimeEngine::MaxDelimiterLength);
    const kv::Variant value = engine.Value();
    check(value.isNull() == engine.isNull());
    if (!value.isNull())
        check(value.toDate() >= kv::MinOleDate && value.toDate() <= kv::MaxOleDate);
}

void step(kv::DateTimeEngine& engine, StillClock& clock, Input& in)
{
    using Key = kv::DateTimeEngine::Key;
    switch (in.byte() % 20) {
    case 0:
        engine.typeCharacter(char16_t(u'0' + in.byte() % 10));
        break;
    case 1:
        engine.typeCharacter(char16_t(in.byte() | in.byte() << 8));
        break;
    case 2:
        engine.pressKey(Key::Left);
        break;
    case 3:
        engine.pressKey(Key::Right);
        break;
    case 4:
        engine.pressKey(Key::Up);
        break;
    case 5:
        engine.pressKey(Key::Down);
        break;
    case 6:
        engine.pressKey(Key::Delete);
        break;
    case 7:
        clock.advance(qint64(in.byte()) * 10);
        break;
    case 8:
        engine.setValue(kv::Variant::fromDate(in.number()));
        break;
    case 9:
        engine.setValue(kv::Variant(in.text()));
        break;
    case 10:
        engine.setValue(in.byte() % 2 ? kv::Variant::null() : kv::Variant());
        break;
    case 11:
        engine.setMode(int(int8_t(in.byte())) % 4);
        break;
    case 12:
        engine.setDateDelimiter(in.text());
        break;
    case 13:
        engine.setTimeDelimiter(in.text());
        break;
    case 14:
        engine.setLocked(!engine.Locked());
        break;
    case 15:
        engine.setEnabled(!engine.Enabled());
        break;
    case 16:
        engine.focusGained();
        break;
    case 17:
        engine.focusLost();
        break;
    case 18:
        engine.pressOnText();
        break;
    default:
        engine.releaseOnField(in.byte() % 5);
        break;
    }
}

void fuzzEngine(Input& in)
{
    StillClock clock;
    kv::Clock::setInstance(&clock);
    kv::DateTimeEngine engine;
    engine.focusGained();
    for (int steps = 0; !in.atEnd() && steps < 4096; ++steps) {
        step(engine, clock, in);
        checkEngine(engine);
    }
    kv::Clock::setInstance(nullptr);
}

void fuzzStream(const uint8_t* data, size_t size)
{
    static kv::DateTimeBox box;
    static const QByteArray defaults = box.saveToStream();
    try {
        box.loadFromStream(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    } catch (const kv::Error&) {
        check(box.saveToStream() == defaults);
        return;
    }
    check(kv::DateTimeFields::fromOleDate(box.engine().storedValue()).isValid());
    // Loaded: a second load of its own output gives the same stream. The stored height is
    // the one the font gives on this system and is not read back; Qt can match a family the
    // system lacks to a font of another height the first time than later.
    const QByteArray saved = box.saveToStream();
    box.loadFromStream(saved);
    kv::detail::StoredProperties again =
        kv::detail::StoredProperties::fromStream(box.saveToStream());
    again.extentY = kv::detail::StoredProperties::fromStream(saved).extentY;
    check(again.toStream() == saved);
    box.loadFromStream(defaults);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] % 2) {
        fuzzStream(data + 1, size - 1);
        return 0;
    }
    Input in(data + 1, size - 1);
    fuzzEngine(in);
    return 0;
}
