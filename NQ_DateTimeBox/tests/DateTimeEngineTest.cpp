/*
 * Tests DateTimeEngine, the model behind the box, without any widget. It covers digit typing with
 * its time-out, arrow stepping and its bounds, Delete, value conversion and rounding, the three
 * modes, delimiters and the field spans used to place fields, plus DateTimeFields validity and its
 * OLE date conversion. The play helper drives the engine from a compact key string and advances a
 * FakeClock, so digit time-outs are deterministic. Keys act only after focusGained has made a
 * field active, so most tests call it first.
 */
#include "DateTimeEngine.h"

#include <FakeClock.h>
#include <OleDate.h>

#include <gtest/gtest.h>

namespace kv {
namespace {

using dtb::mdDate;
using dtb::mdLongDate;
using dtb::mdTime;

// Builds an OLE date from calendar fields through DateTimeFields; the time defaults to midnight.
double ole(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return DateTimeFields{y, mo, d, h, mi, s}.toOleDate();
}

/// Plays keys on a focused engine: digits and space are typed, "<" ">" "^" "v" are the
/// arrows, "x" is Delete, "." waits longer than the digit time-out.
void play(DateTimeEngine& engine, testing::FakeClock& clock, const QString& keys)
{
    // Each typed character advances the clock by 100 ms, so digits in a row combine into one
    // number. A "." advances past DigitTimeoutMs, so the next digit starts a new number.
    for (const QChar c : keys) {
        switch (c.unicode()) {
        case u'<':
            engine.pressKey(DateTimeEngine::Key::Left);
            break;
        case u'>':
            engine.pressKey(DateTimeEngine::Key::Right);
            break;
        case u'^':
            engine.pressKey(DateTimeEngine::Key::Up);
            break;
        case u'v':
            engine.pressKey(DateTimeEngine::Key::Down);
            break;
        case u'x':
            engine.pressKey(DateTimeEngine::Key::Delete);
            break;
        case u'.':
            clock.advance(DateTimeEngine::DigitTimeoutMs + 100);
            break;
        default:
            engine.typeCharacter(c.unicode());
            clock.advance(100);
        }
    }
}

// activeField 1 to 3 names the fields from left to right: day, month and year in the date modes,
// and hour, minute and second in time mode. 0 means no active field.
struct KeyCase
{
    const char* name;
    int mode;
    double start;
    const char* keys;
    const char* text;
    int activeField;
};

// Worked rows: "31" on April keeps only the 3, giving 03 and moving on, because 31 is no April
// day. "1.2" waits between digits, so 2 replaces 1 and the day stays active. Up on 31 January
// rolls the day into 1 February. ">>99" is refused because year 99 is below 100.
class DateTimeEngineKeys : public ::testing::TestWithParam<KeyCase>
{};

// The value is set before the mode so each row starts from the same stored date. focusGained makes
// field 1 active. Every row must leave the engine holding a value.
TEST_P(DateTimeEngineKeys, GiveTextAndField)
{
    const KeyCase& c = GetParam();
    testing::FakeClock clock;
    DateTimeEngine engine;
    engine.setValue(Variant::fromDate(c.start));
    engine.setMode(c.mode);
    engine.focusGained();
    play(engine, clock, QString::fromUtf8(c.keys));
    EXPECT_EQ(engine.text(), QString::fromUtf8(c.text));
    EXPECT_EQ(engine.activeField(), c.activeField);
    EXPECT_FALSE(engine.isNull());
}

// clang-format off
const KeyCase keyCases[] = {
    {"TwoDigitsFillDayAndMoveOn",       mdDate, ole(2026, 1, 1),   "15",     "15/01/2026", 2},
    {"ThirtyFirstOfAprilKeepsFirstDigit", mdDate, ole(2026, 4, 15), "31",    "03/04/2026", 2},
    {"TwentyNinthOfFebruaryInCommonYear", mdDate, ole(2023, 2, 10), "29",    "02/02/2023", 2},
    {"TwentyNinthOfFebruaryInLeapYear", mdDate, ole(2024, 2, 10),  "29",     "29/02/2024", 2},
    {"PauseStartsNumberAnew",           mdDate, ole(2026, 1, 1),   "1.2",    "02/01/2026", 1},
    {"RightEmptiesTypedNumber",         mdDate, ole(2026, 5, 10),  "1>2",    "01/02/2026", 2},
    {"ZeroIsNotPutInShortDate",         mdDate, ole(2026, 4, 15),  "0",      "15/04/2026", 1},
    {"LeadingZeroThenDigit",            mdDate, ole(2026, 4, 15),  "05",     "05/04/2026", 2},
    {"YearPassesThroughIntermediates",  mdDate, ole(2026, 6, 15),  ">>2009", "15/06/2009", 1},
    {"YearBelowHundredIsRefused",       mdDate, ole(2026, 6, 15),  ">>99",   "15/06/2026", 3},
    {"UpOnLastDayOfJanuary",            mdDate, ole(2026, 1, 31),  "^",      "01/02/2026", 1},
    {"UpOnLastDayOfYear",               mdDate, ole(2026, 12, 31), "^",      "01/01/2027", 1},
    {"UpOnTwentyEighthOfFebruary",      mdDate, ole(2023, 2, 28),  "^",      "01/03/2023", 1},
    {"UpOnTwentyEighthOfLeapFebruary",  mdDate, ole(2024, 2, 28),  "^",      "29/02/2024", 1},
    {"UpOnDecemberWrapsYear",           mdDate, ole(2026, 12, 15), ">^",     "15/01/2027", 2},
    {"UpOnMonthPastMonthEndDoesNothing", mdDate, ole(2026, 1, 31), ">^",     "31/01/2026", 2},
    {"UpOnLeapDayYearDoesNothing",      mdDate, ole(2024, 2, 29),  "<^",     "29/02/2024", 3},
    {"DownOnDayOneDoesNothing",         mdDate, ole(2026, 3, 1),   "v",      "01/03/2026", 1},
    {"DownOnJanuaryDoesNothing",        mdDate, ole(2026, 1, 20),  ">v",     "20/01/2026", 2},
    {"UpOnYear9999DoesNothing",         mdDate, ole(9999, 6, 1),   "<^",     "01/06/9999", 3},
    {"UpOnLastDayOf9999DoesNothing",    mdDate, ole(9999, 12, 31), "^",      "31/12/9999", 1},
    {"DownOnYear100DoesNothing",        mdDate, ole(100, 6, 1),    "<v",     "01/06/0100", 3},
    {"LeftWrapsToYear",                 mdDate, ole(2026, 1, 1),   "<",      "01/01/2026", 3},
    {"RightWrapsToDay",                 mdDate, ole(2026, 1, 1),   "<>",     "01/01/2026", 1},
    {"LongDateMonthByDigits",           mdLongDate, ole(2026, 4, 15), ">12", "15 декабря 2026 г.", 3},
    {"LongDateZeroDayRefused",          mdLongDate, ole(2026, 4, 15), "0",   "15 апреля 2026 г.", 1},
    {"UpOnHour23DoesNothing",           mdTime, ole(2026, 1, 1, 23, 5, 6), "^",  "23:05:06", 1},
    {"UpOnSecond59DoesNothing",         mdTime, ole(2026, 1, 1, 8, 5, 59), "<^", "08:05:59", 3},
    {"DownOnMidnightDoesNothing",       mdTime, ole(2026, 1, 1, 0, 0, 0), "v",   "00:00:00", 1},
    {"ZeroIsPutInTime",                 mdTime, ole(2026, 1, 1, 10, 20, 30), "0", "00:20:30", 1},
    {"MinuteAboveFiftyNineRefused",     mdTime, ole(2026, 1, 1, 10, 20, 30), ">75", "10:07:30", 3},
    {"SecondsCompleteAndWrapToHour",    mdTime, ole(2026, 1, 1, 10, 20, 30), "<45", "10:20:45", 1},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, DateTimeEngineKeys, ::testing::ValuesIn(keyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A new engine is empty but still shows the clock date in its text. It starts in date mode with
// "/" and ":" as delimiters.
TEST(DateTimeEngineTest, StartsEmptyAtCreationMoment)
{
    testing::FakeClock clock(QDateTime(QDate(2026, 1, 15), QTime(10, 0)));
    DateTimeEngine engine;
    EXPECT_TRUE(engine.isNull());
    EXPECT_TRUE(engine.Value().isNull());
    EXPECT_EQ(engine.text(), QStringLiteral("15/01/2026"));
    EXPECT_EQ(engine.Mode(), mdDate);
    EXPECT_EQ(engine.DateDelimiter(), QStringLiteral("/"));
    EXPECT_EQ(engine.TimeDelimiter(), QStringLiteral(":"));
}

// Value drops the time of day in both date modes and returns the time on day zero in time mode,
// while storedValue keeps both. 1899-12-29 06:00 is stored as -1.25: day -1 with a quarter day
// counted forwards. Value reads 0.25 in time mode and -1.0 in date mode.
TEST(DateTimeEngineTest, ValueReadsPerMode)
{
    testing::FakeClock clock;
    DateTimeEngine engine;
    engine.setValue(Variant::fromDate(ole(2026, 4, 15, 10, 20, 30)));
    ASSERT_FALSE(engine.isNull());
    EXPECT_DOUBLE_EQ(engine.Value().toDate(), ole(2026, 4, 15));
    engine.setMode(mdLongDate);
    EXPECT_DOUBLE_EQ(engine.Value().toDate(), ole(2026, 4, 15));
    engine.setMode(mdTime);
    EXPECT_DOUBLE_EQ(engine.Value().toDate(), ole(1899, 12, 30, 10, 20, 30));
    EXPECT_EQ(engine.Value().type(), Variant::Type::Date);

    // Before the epoch the time of day still counts forwards.
    engine.setValue(Variant::fromDate(ole(1899, 12, 29, 6, 0, 0)));
    EXPECT_DOUBLE_EQ(engine.storedValue(), -1.25);
    EXPECT_DOUBLE_EQ(engine.Value().toDate(), 0.25);
    engine.setMode(mdDate);
    EXPECT_DOUBLE_EQ(engine.Value().toDate(), -1.0);
}

TEST(DateTimeEngineTest, ValuePutsConvertRoundOrAreIgnored)
{
    testing::FakeClock clock;
    DateTimeEngine engine;
    int changes = 0;
    engine.setChangeHandler([&] { ++changes; });
    const double stored = engine.storedValue();

    // An unparseable string empties the engine but keeps the stored number unchanged.
    engine.setValue(Variant(QStringLiteral("not a date")));
    EXPECT_TRUE(engine.isNull());
    EXPECT_DOUBLE_EQ(engine.storedValue(), stored);
    // One billion days is far beyond year 9999, so this put empties the engine too.
    engine.setValue(Variant(1.0e9)); // beyond 9999
    EXPECT_TRUE(engine.isNull());
    EXPECT_EQ(changes, 2) << "an ignored put still runs the change step";

    // Rounded to whole seconds, half a second up.
    engine.setValue(Variant::fromDate(ole(2026, 4, 15, 10, 20, 30) + 0.6 / 86400));
    EXPECT_FALSE(engine.isNull());
    EXPECT_DOUBLE_EQ(engine.storedValue(), ole(2026, 4, 15, 10, 20, 31));
    engine.setValue(Variant(QStringLiteral("2026-05-01 08:09:10")));
    EXPECT_DOUBLE_EQ(engine.storedValue(), ole(2026, 5, 1, 8, 9, 10));

    // An empty Variant empties the engine but keeps the stored date, as the next check shows.
    engine.setValue(Variant()); // Empty
    EXPECT_TRUE(engine.isNull());
    EXPECT_TRUE(engine.Value().isNull());
    EXPECT_DOUBLE_EQ(engine.storedValue(), ole(2026, 5, 1, 8, 9, 10)) << "keeps the date";
    engine.setValue(Variant::fromDate(ole(2026, 5, 2)));
    engine.setValue(Variant::null());
    EXPECT_TRUE(engine.isNull());
}

// Typing and stepping on an empty engine change the shown date but do not fill it. Only
// pressOnText fills it, with the clock moment, replacing whatever was typed.
TEST(DateTimeEngineTest, EmptyBoxStaysEmptyUntilClicked)
{
    testing::FakeClock clock(QDateTime(QDate(2026, 7, 4), QTime(9, 30, 15)));
    DateTimeEngine engine;
    engine.setValue(Variant::fromDate(ole(2026, 1, 1)));
    engine.focusGained();
    play(engine, clock, QStringLiteral("x"));
    ASSERT_TRUE(engine.isNull());

    // "12" fills the day and moves to the month; Up then steps January to February. This gives
    // 12/02/2026 while the engine is still empty.
    play(engine, clock, QStringLiteral("12^"));
    EXPECT_TRUE(engine.isNull()) << "typing and stepping keep the box empty";
    EXPECT_EQ(engine.text(), QStringLiteral("12/02/2026"));

    clock.setNow(QDateTime(QDate(2026, 7, 4), QTime(9, 30, 15)));
    engine.pressOnText();
    EXPECT_FALSE(engine.isNull());
    EXPECT_DOUBLE_EQ(engine.storedValue(), ole(2026, 7, 4, 9, 30, 15));

    // A click on a box with a value changes nothing and raises no change.
    int changes = 0;
    engine.setChangeHandler([&] { ++changes; });
    clock.setNow(QDateTime(QDate(2030, 1, 1), QTime(0, 0)));
    engine.pressOnText();
    EXPECT_EQ(changes, 0);
    EXPECT_DOUBLE_EQ(engine.storedValue(), ole(2026, 7, 4, 9, 30, 15));
}

// A locked engine refuses digits, arrows and space but still moves between fields. A disabled
// engine activates no field on focus, ignores typing, and answers false to Delete while keeping
// its value.
TEST(DateTimeEngineTest, LockedAndDisabledBoxes)
{
    testing::FakeClock clock;
    DateTimeEngine engine;
    engine.setValue(Variant::fromDate(ole(2026, 4, 15)));
    engine.focusGained();
    engine.setLocked(true);
    play(engine, clock, QStringLiteral("7^v"));
    EXPECT_EQ(engine.text(), QStringLiteral("15/04/2026"));
    EXPECT_EQ(engine.typeCharacter(u' '), DateTimeEngine::CharResult::Ignored);
    play(engine, clock, QStringLiteral(">"));
    EXPECT_EQ(engine.activeField(), 2) << "moving between fields works when locked";
    play(engine, clock, QStringLiteral("x"));
    EXPECT_TRUE(engine.isNull()) << "Delete empties a locked box";

    DateTimeEngine disabled;
    disabled.setValue(Variant::fromDate(ole(2026, 4, 15)));
    disabled.setEnabled(false);
    disabled.focusGained();
    EXPECT_EQ(disabled.activeField(), 0);
    EXPECT_EQ(disabled.typeCharacter(u'1'), DateTimeEngine::CharResult::Ignored);
    EXPECT_FALSE(disabled.pressKey(DateTimeEngine::Key::Delete));
    EXPECT_FALSE(disabled.isNull());
}

// An unrecognised mode value (7) shows "Error", ignores all input, gives fields zero-length spans
// and keeps the stored date.
TEST(DateTimeEngineTest, UnknownModeShowsErrorAndEditsNothing)
{
    testing::FakeClock clock;
    DateTimeEngine engine;
    engine.setValue(Variant::fromDate(ole(2026, 4, 15, 10, 0, 0)));
    engine.setMode(7);
    engine.focusGained();
    EXPECT_EQ(engine.text(), QStringLiteral("Error"));
    EXPECT_EQ(engine.typeCharacter(u'1'), DateTimeEngine::CharResult::Ignored);
    EXPECT_EQ(engine.typeCharacter(u' '), DateTimeEngine::CharResult::Ignored);
    EXPECT_FALSE(engine.pressKey(DateTimeEngine::Key::Up));
    EXPECT_EQ(engine.fieldSpan(1).length, 0);
    EXPECT_DOUBLE_EQ(engine.storedValue(), ole(2026, 4, 15, 10, 0, 0));
}

// Counts change-handler calls. The first focusGained raises one; a second raises none. Each digit
// of "39" raises one even though 39 is not a valid day, and 'a' raises none. Left, Up and Delete
// raise one each, giving 6. After focusLost no field is active, so keys are refused.
TEST(DateTimeEngineTest, EveryDigitAndHandledKeyRunsTheChangeStep)
{
    testing::FakeClock clock;
    DateTimeEngine engine;
    engine.setValue(Variant::fromDate(ole(2026, 4, 15)));
    int changes = 0;
    engine.setChangeHandler([&] { ++changes; });
    engine.focusGained();
    EXPECT_EQ(changes, 1);
    engine.focusGained(); // a field is already active
    EXPECT_EQ(changes, 1);
    play(engine, clock, QStringLiteral("39")); // 39 is no day: nothing changes but the look
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(engine.typeCharacter(u'a'), DateTimeEngine::CharResult::Ignored);
    EXPECT_EQ(changes, 3);
    play(engine, clock, QStringLiteral("<^x"));
    EXPECT_EQ(changes, 6);
    engine.focusLost();
    EXPECT_EQ(engine.activeField(), 0);
    EXPECT_FALSE(engine.pressKey(DateTimeEngine::Key::Up)) << "no active field, no key";
}

// Each delimiter put is read back as stored. A long delimiter keeps its first 9 characters, "é"
// becomes "?", an embedded NUL cuts the text there, and Cyrillic "г" is kept. The day always spans
// 0 to 2. With the 3-character " г " delimiter, the month starts at 5 and the year at 10.
TEST(DateTimeEngineTest, DelimitersAndFieldSpans)
{
    testing::FakeClock clock;
    DateTimeEngine engine;
    engine.setValue(Variant::fromDate(ole(2026, 4, 5, 7, 8, 9)));
    struct
    {
        QString put;
        QString read;
    } delimiters[] = {
        {QStringLiteral("."), QStringLiteral(".")},
        {QStringLiteral(" г "), QStringLiteral(" г ")},
        {QStringLiteral("0123456789AB"), QStringLiteral("012345678")},
        {QStringLiteral("\u00e9"), QStringLiteral("?")},
        {QString(), QString()},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), QStringLiteral("a")},
    };
    for (const auto& delimiter : delimiters) {
        engine.setDateDelimiter(delimiter.put);
        EXPECT_EQ(engine.DateDelimiter(), delimiter.read) << delimiter.put.toStdString();
        EXPECT_EQ(engine.text(), "05" + delimiter.read + "04" + delimiter.read + "2026");
        const int length = int(delimiter.read.size());
        EXPECT_EQ(engine.fieldSpan(2).start, 2 + length);
        EXPECT_EQ(engine.fieldSpan(3).start, 4 + 2 * length);
        EXPECT_EQ(engine.fieldSpan(3).length, 4);
    }
    // The last delimiter put was "a", NUL, "b", so only "a" remains in the stored bytes.
    EXPECT_EQ(engine.dateDelimiterBytes(), QByteArray("a"));
    engine.setTimeDelimiter(QStringLiteral("-"));
    engine.setMode(mdTime);
    // Time mode joins the fields with the time delimiter; seconds start at 6, after "07-08-".
    EXPECT_EQ(engine.text(), QStringLiteral("07-08-09"));
    EXPECT_EQ(engine.fieldSpan(3).start, 6);
    EXPECT_EQ(engine.fieldSpan(3).length, 2);
    engine.setMode(mdLongDate);
    // In long-date mode the month name follows "05 ", so it starts at 3 and "апреля" spans 6
    // characters. The year starts at 3 + 6 + 1 = 10.
    EXPECT_EQ(engine.text(), QStringLiteral("05 апреля 2026 г."));
    EXPECT_EQ(engine.fieldSpan(2).start, 3);
    EXPECT_EQ(engine.fieldSpan(2).length, 6);
    EXPECT_EQ(engine.fieldSpan(3).start, 10);
}

// For each month, the long date must use the genitive month name. The month span equals the name
// length, and the year starts after two day digits, two spaces and the name. For example, "мая"
// has 3 letters, so the year starts at 7.
TEST(DateTimeEngineTest, LongDateNamesTheMonthAsADateNeedsIt)
{
    const char* const genitive[] = {"января",   "февраля", "марта",  "апреля",
                                    "мая",      "июня",    "июля",   "августа",
                                    "сентября", "октября", "ноября", "декабря"};
    DateTimeEngine engine;
    engine.setMode(mdLongDate);
    for (int month = 1; month <= 12; ++month) {
        const QString name = QString::fromUtf8(genitive[month - 1]);
        engine.setValue(Variant::fromDate(ole(2026, month, 15)));
        EXPECT_EQ(engine.text(), QStringLiteral("15 ") + name + QStringLiteral(" 2026 г."));
        EXPECT_EQ(engine.fieldSpan(2).length, name.size()) << month;
        EXPECT_EQ(engine.fieldSpan(3).start, 4 + name.size()) << month;
    }
}

// Covers leap years (2024 and 2000 have 29 February, 1900 and 2023 do not) and the year range 100
// to 9999. Also covers a 31st of April, month 13, hour 24, minute 60 and second -1. Each valid
// case must convert to an OLE date and back to the same six fields.
TEST(DateTimeEngineTest, FieldValidity)
{
    struct
    {
        DateTimeFields fields;
        bool valid;
    } cases[] = {
        {{2024, 2, 29, 0, 0, 0}, true},     {{2023, 2, 29, 0, 0, 0}, false},
        {{2000, 2, 29, 0, 0, 0}, true},     {{1900, 2, 29, 0, 0, 0}, false},
        {{100, 1, 1, 0, 0, 0}, true},       {{99, 12, 31, 0, 0, 0}, false},
        {{9999, 12, 31, 23, 59, 59}, true}, {{10000, 1, 1, 0, 0, 0}, false},
        {{2026, 4, 31, 0, 0, 0}, false},    {{2026, 13, 1, 0, 0, 0}, false},
        {{2026, 1, 1, 24, 0, 0}, false},    {{2026, 1, 1, 0, 60, 0}, false},
        {{2026, 1, 1, 0, 0, -1}, false},
    };
    for (const auto& c : cases) {
        const DateTimeFields& f = c.fields;
        EXPECT_EQ(f.isValid(), c.valid) << f.year << "-" << f.month << "-" << f.day;
        if (!c.valid)
            continue;
        const DateTimeFields back = DateTimeFields::fromOleDate(f.toOleDate());
        EXPECT_EQ(std::tie(back.year, back.month, back.day, back.hour, back.minute, back.second),
                  std::tie(f.year, f.month, f.day, f.hour, f.minute, f.second));
    }
    // The platform's conversion agrees on the day numbers.
    EXPECT_DOUBLE_EQ(ole(2026, 4, 15), toOleDate(QDate(2026, 4, 15)));
    // Year 100, 1 January, is the lowest date the engine accepts, and equals MinOleDate.
    EXPECT_DOUBLE_EQ(ole(100, 1, 1), MinOleDate);
}

} // namespace
} // namespace kv
