#include "CalculatorEngine.h"

#include <RecordingSound.h>

#include <QObject>
#include <QPointer>
#include <QVariant>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kv {
namespace {

using testing::RecordingSound;

constexpr auto None = tag_EnmRoundPattern::None;
constexpr auto RoundUp = tag_EnmRoundPattern::RoundUp;
constexpr auto Truncate = tag_EnmRoundPattern::Truncate;
constexpr auto RoundNormal = tag_EnmRoundPattern::RoundNormal;

// Keys as typed, plus '~' for +/-, 'E' for CE and 'C' for C, which have no character.
void press(CalculatorEngine& engine, const char* keys)
{
    for (const char* k = keys; *k; ++k) {
        switch (*k) {
        case '~':
            engine.PressKey(CalcKey::ChangeSign);
            break;
        case 'E':
            engine.PressKey(CalcKey::ClearEntry);
            break;
        case 'C':
            engine.PressKey(CalcKey::ClearAll);
            break;
        default:
            engine.PressKey(CalculatorEngine::KeyForCharacter(QLatin1Char(*k)));
        }
    }
}

struct KeyCase
{
    const char* keys;
    tag_EnmRoundPattern pattern;
    qint16 decimals;
    const char* display;
    double value;
    int digitBeeps;     // 1000 Hz, 10 ms
    int magnitudeBeeps; // 3000 Hz, 100 ms
};

void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << '"' << c.keys << "\" pattern " << int(c.pattern) << " decimals " << c.decimals;
}

class KeySequence : public ::testing::TestWithParam<KeyCase>
{};

TEST_P(KeySequence, ShowsTextAndValue)
{
    const KeyCase& c = GetParam();
    RecordingSound sound;
    CalculatorEngine engine;
    engine.setRoundPattern(c.pattern);
    engine.setDecimals(c.decimals);
    engine.FirstPaint();
    press(engine, c.keys);

    EXPECT_EQ(engine.DisplayStep(), QLatin1String(c.display));
    EXPECT_DOUBLE_EQ(engine.Value(), c.value);
    int digitBeeps = 0;
    int magnitudeBeeps = 0;
    for (const auto& beep : sound.beeps()) {
        if (beep.frequency == 1000 && beep.durationMs == 10)
            ++digitBeeps;
        else if (beep.frequency == 3000 && beep.durationMs == 100)
            ++magnitudeBeeps;
        else
            ADD_FAILURE() << "unexpected beep " << beep.frequency << " Hz";
    }
    EXPECT_EQ(digitBeeps, c.digitBeeps);
    EXPECT_EQ(magnitudeBeeps, c.magnitudeBeeps);
}

INSTANTIATE_TEST_SUITE_P(
    Chain, KeySequence,
    ::testing::Values(
        // Equals repeats the last operation with the old operand, also on a new number.
        KeyCase{"2+3==", None, 2, "8.", 8, 0, 0}, KeyCase{"2+3=4=", None, 2, "8.", 8, 0, 0},
        // An operator after equals starts from the shown result.
        KeyCase{"2+3=*4=", None, 2, "20.", 20, 0, 0},
        // No precedence: strictly left to right.
        KeyCase{"2+3*4=", None, 2, "20.", 20, 0, 0}, KeyCase{"5-8=", None, 2, "-3.", -3, 0, 0},
        // A second operator applies the first to the shown number.
        KeyCase{"2+-", None, 2, "4.", 4, 0, 0}, KeyCase{"2+-=", None, 2, "0.", 0, 0, 0},
        // After an operator a point is undone by the first digit; +/- zeroes the entry.
        KeyCase{"2+.5", None, 2, "5.", 5, 0, 0}, KeyCase{"2+~", None, 2, "0.", 0, 0, 0},
        KeyCase{"5~3", None, 2, "-53.", -53, 0, 0}, KeyCase{"1.5~0", None, 2, "-1.50", -1.5, 0, 0},
        // Clear entry keeps the chain, clear all drops it.
        KeyCase{"2+3E4=", None, 2, "6.", 6, 0, 0}, KeyCase{"2+3C4=", None, 2, "4.", 4, 0, 0},
        // Division by zero follows floating point and beeps.
        KeyCase{"7/0=", None, 2, "Infinity", std::numeric_limits<double>::infinity(), 0, 1},
        KeyCase{"7~/0=", None, 2, "-Infinity", -std::numeric_limits<double>::infinity(), 0, 1}));

INSTANTIATE_TEST_SUITE_P(
    Entry, KeySequence,
    ::testing::Values(
        // Trailing zeros typed after the point stay; a result loses them.
        KeyCase{"1.50", None, 2, "1.50", 1.5, 0, 0}, KeyCase{"25/2=", None, 2, "12.5", 12.5, 0, 0},
        KeyCase{"1.5.5", None, 2, "1.55", 1.55, 0, 0}, KeyCase{"007", None, 2, "7.", 7, 0, 0},
        KeyCase{",5", None, 2, "5.", 5, 0, 0}, KeyCase{"0,25", None, 2, "0.25", 0.25, 0, 0},
        // Fourteen integer digits without rounding; the fifteenth beeps, and so does a
        // decimal after it.
        KeyCase{"12345678901234", None, 2, "12345678901234.", 12345678901234.0, 0, 0},
        KeyCase{"123456789012345", None, 2, "12345678901234.", 12345678901234.0, 1, 0},
        KeyCase{"123456789012345.6", None, 2, "12345678901234.", 12345678901234.0, 2, 0},
        // Integer and decimal digits together stay within fifteen.
        KeyCase{"1234567890123.456", None, 2, "1234567890123.45", 1234567890123.45, 1, 0},
        // With a rounding pattern the decimals stop at Decimals.
        KeyCase{"1.234", RoundNormal, 2, "1.23", 1.23, 1, 0},
        KeyCase{"1.2", RoundNormal, 2, "1.2", 1.2, 0, 0},
        KeyCase{"7.5", RoundNormal, 0, "7.", 7, 1, 0},
        KeyCase{"0.29", RoundUp, 2, "0.29", 0.29, 0, 0},
        KeyCase{"1.2345", Truncate, 4, "1.2345", 1.2345, 0, 0},
        // Results are rounded for the display, and stay rounded.
        KeyCase{"2/3=", RoundNormal, 2, "0.67", 0.67, 0, 0},
        KeyCase{"2/3=", Truncate, 2, "0.66", 0.66, 0, 0},
        KeyCase{"2/3=", RoundUp, 2, "0.67", 0.67, 0, 0},
        KeyCase{"2/3=*3=", Truncate, 2, "1.98", 1.98, 0, 0},
        KeyCase{"10/3=", RoundNormal, 4, "3.3333", 3.3333, 0, 0},
        // Magnitude limit: 10^(16 - Decimals) with a pattern, else by the typed decimals.
        KeyCase{"10000000*10000000=", RoundNormal, 2, "100000000000000.", 1e14, 0, 1},
        KeyCase{"1000000*10000000=", RoundNormal, 2, "10000000000000.", 1e13, 0, 0},
        KeyCase{"10000000*10000000=", None, 2, "100000000000000.", 1e14, 0, 0},
        KeyCase{"100000000*100000000=", None, 2, "10000000000000000.", 1e16, 0, 1}));

TEST(CalculatorRounding, PatternsAtSeveralDecimals)
{
    struct Case
    {
        tag_EnmRoundPattern pattern;
        qint16 decimals;
        double in;
        double out;
    };
    const Case cases[] = {
        {RoundNormal, 2, -1.234, -1.23},
        {RoundNormal, 2, 1.005, 1.01},
        {RoundNormal, 2, 2.0000001, 2.0000001}, // below a thousandth of the last place
        {RoundNormal, 2, 2.675, 2.68},
        {RoundUp, 2, 1.231, 1.24},
        {RoundUp, 2, -1.231, -1.24},
        // Binary representation a hair below the exact value: 28.999999999999996 hundredths.
        {RoundUp, 2, 0.29, 0.29},
        {RoundUp, 2, 4.35, 4.35},
        {Truncate, 2, 0.29, 0.29},
        {Truncate, 2, 1.239, 1.23},
        {Truncate, 2, -1.239, -1.23},
        {RoundNormal, 0, 2.5, 3},
        {RoundNormal, 0, -2.5, -3},
        {Truncate, 0, 2.9, 2},
        {RoundUp, 0, 2.1, 3},
        {RoundNormal, 4, 3.14159, 3.1416},
        {RoundNormal, 9, 0.1234567891, 0.123456789},
        {None, 2, 1.23456, 1.23456},
        {tag_EnmRoundPattern(7), 2, 1.239, 1.23}, // unknown pattern: no addition
        {RoundUp, 2, std::numeric_limits<double>::infinity(),
         std::numeric_limits<double>::infinity()},
    };
    CalculatorEngine engine;
    for (const Case& c : cases) {
        engine.setDecimals(c.decimals);
        double v = c.in;
        EXPECT_TRUE(engine.RoundValue(v, c.pattern));
        EXPECT_DOUBLE_EQ(v, c.out) << c.in << " pattern " << int(c.pattern) << " at " << c.decimals;
    }
}

TEST(CalculatorRounding, OutOfRangeDecimalsNeitherLoopNorOverflow)
{
    CalculatorEngine engine;
    for (qint16 decimals : {qint16(-32768), qint16(-5), qint16(16), qint16(32767)}) {
        engine.setDecimals(decimals);
        double v = 123.456789;
        engine.RoundValue(v, RoundNormal);
        EXPECT_TRUE(std::isfinite(v)) << decimals;
        engine.setRoundPattern(RoundNormal);
        engine.setValue(1e300);
        press(engine, "*1e300=");
        EXPECT_FALSE(engine.DisplayText().isEmpty());
    }
}

class Partner : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant Value READ value WRITE setValue)

public:
    QVariant value() const { return received.isEmpty() ? QVariant() : received.last(); }
    void setValue(const QVariant& v) { received.append(v); }
    QList<QVariant> received;
};

TEST(CalculatorDelivery, OkDeliversTheShownNumberCancelDeliversEmpty)
{
    CalculatorEngine engine;
    Partner partner;
    engine.setNotifyControl(&partner);

    press(engine, "2+3 ");
    ASSERT_EQ(partner.received.size(), 1);
    EXPECT_EQ(partner.received[0].toDouble(), 3.0); // the pending addition is not evaluated

    press(engine, "\x1b");
    engine.CancelDelivery();
    ASSERT_EQ(partner.received.size(), 3);
    EXPECT_FALSE(partner.received[1].isValid());
    EXPECT_FALSE(partner.received[2].isValid());
}

TEST(CalculatorDelivery, WithoutPartnerOkOnlyRefreshesAndAGonePartnerIsForgotten)
{
    CalculatorEngine engine;
    int refreshes = 0;
    engine.setRefreshHandler([&] { ++refreshes; });
    press(engine, " ");
    EXPECT_EQ(refreshes, 1);

    auto* partner = new Partner;
    engine.setNotifyControl(partner);
    delete partner;
    EXPECT_EQ(engine.NotifyControl(), nullptr);
    press(engine, " \x1b");
    engine.CancelDelivery();
}

TEST(CalculatorEngine, ValuePutResetsTheEntryButKeepsTheAccumulator)
{
    CalculatorEngine engine;
    press(engine, "2+3");
    engine.setValue(12345.678);
    EXPECT_EQ(engine.DisplayText(), QLatin1String("12345.678"));
    EXPECT_EQ(engine.PendingOperator(), CalcKey::Equals);
    EXPECT_EQ(engine.IntegerDigits(), 5);
    EXPECT_EQ(engine.Accumulator(), 2.0);
    // No operator pending: the next operator takes the shown value as the accumulator.
    press(engine, "+1=");
    EXPECT_EQ(engine.Value(), 12346.678);
    // A digit starts a new number.
    press(engine, "9");
    EXPECT_EQ(engine.DisplayText(), QLatin1String("9."));
}

TEST(CalculatorEngine, KeyboardAndLabels)
{
    EXPECT_EQ(CalculatorEngine::KeyForCharacter(QLatin1Char('7')), 15);
    EXPECT_EQ(CalculatorEngine::KeyForCharacter(QLatin1Char('3')), 7);
    EXPECT_EQ(CalculatorEngine::KeyForCharacter(QLatin1Char('\r')), CalcKey::Equals);
    EXPECT_EQ(CalculatorEngine::KeyForCharacter(QLatin1Char(' ')), CalcKey::Ok);
    EXPECT_EQ(CalculatorEngine::KeyForCharacter(QChar(0x1b)), CalcKey::Cancel);
    EXPECT_EQ(CalculatorEngine::KeyForCharacter(QLatin1Char('x')), CalcKey::NoKey);
    for (int code = 0; code < CalcKey::ButtonCount; ++code) {
        const QString label = CalculatorEngine::KeyLabel(code);
        // "C", "CE", "OK" and "+/-" have no character of their own.
        const bool typeable = label.size() == 1 && label != QLatin1String("C");
        const int typed = typeable ? CalculatorEngine::KeyForCharacter(label[0]) : code;
        EXPECT_EQ(typed, code) << label.toStdString();
    }
    EXPECT_TRUE(CalculatorEngine::KeyLabel(CalcKey::Cancel).isEmpty());
}

} // namespace
} // namespace kv

#include "CalculatorEngineTest.moc"
