#include <Checksum.h>
#include <Error.h>

#include <gtest/gtest.h>

#include <numeric>
#include <span>

namespace kv {
namespace {

using Kind = Checksum::Kind;

std::span<const int> weightsOf(Kind kind)
{
    return kind == Kind::System ? std::span<const int>(Checksum::SystemWeights)
                                : std::span<const int>(Checksum::ApplicationWeights);
}

TEST(ChecksumTest, UsedWeightsSumToZeroAndNoneIsZero)
{
    for (std::span<const int> weights : {std::span<const int>(Checksum::SystemWeights),
                                         std::span<const int>(Checksum::ApplicationWeights),
                                         std::span<const int>(Checksum::PasswordWeights)}) {
        const std::span<const int> used = weights.first(weights.size() - 1);
        EXPECT_EQ(std::accumulate(used.begin(), used.end(), 0), 0);
        // A zero weight would let a changed character go unnoticed.
        EXPECT_EQ(std::count(used.begin(), used.end(), 0), 0);
    }
    EXPECT_EQ(Checksum::SystemWeights.size(), 26u);
    EXPECT_EQ(Checksum::ApplicationWeights.size(), 25u);
    EXPECT_EQ(Checksum::PasswordWeights.size(), 19u);
}

TEST(ChecksumTest, KnownValues)
{
    const int s1 = Checksum::SystemWeights[1];
    const int s2 = Checksum::SystemWeights[2];
    const int a1 = Checksum::ApplicationWeights[1];
    const struct
    {
        Kind kind;
        QString text;
        std::int32_t expected;
    } cases[] = {
        {Kind::System, QString(), 0},
        {Kind::System, QStringLiteral("A"), 65 * s1},
        {Kind::System, QStringLiteral("AB"), 65 * s1 + 66 * s2},
        {Kind::Application, QStringLiteral("A"), 65 * a1},
        // Cyrillic letters count with their Windows-1251 codes, others as "?".
        {Kind::System, QStringLiteral("Я"), 223 * s1},
        {Kind::System, QStringLiteral("中"), 63 * s1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Checksum::compute(c.kind, c.text), c.expected) << c.text.toStdString();
}

TEST(ChecksumTest, PasswordStartsAtTheFirstWeight)
{
    const int p0 = Checksum::PasswordWeights[0];
    const int p1 = Checksum::PasswordWeights[1];
    EXPECT_EQ(Checksum::password(QStringLiteral("A")), 65 * p0);
    EXPECT_EQ(Checksum::password(QStringLiteral("AB")), 65 * p0 + 66 * p1);
    // Position 19 cycles back to the first weight; the last entry is never used.
    const QString nineteen(19, u'a');
    const QString changed = QString(18, u'a') + u'b';
    EXPECT_EQ(Checksum::password(changed) - Checksum::password(nineteen), p0);
}

TEST(ChecksumTest, OneChangedCharacterMovesTheSumByItsWeight)
{
    const QString base(80, u'm');
    for (Kind kind : {Kind::System, Kind::Application}) {
        const std::span<const int> weights = weightsOf(kind);
        const std::size_t period = weights.size() - 1;
        for (std::size_t position : {std::size_t(1), std::size_t(2), period - 1, period, period + 1,
                                     2 * period, std::size_t(80)}) {
            QString text = base;
            text[qsizetype(position - 1)] = u'p'; // three codes above "m"
            const std::int32_t delta =
                Checksum::compute(kind, text) - Checksum::compute(kind, base);
            EXPECT_EQ(delta, 3 * weights[position % period]) << "position " << position;
        }
    }
}

TEST(ChecksumTest, TextSplitAnywhereGivesTheSameSum)
{
    const QString texts[] = {
        QStringLiteral("<Setting Name=\"CRC\"/>"), QStringLiteral("Привет, мир"),
        QStringLiteral("a\U0001F600b€c"), // beyond U+FFFF: two units, both "?"
    };
    for (const QString& text : texts) {
        const std::string utf8 = text.toStdString();
        const std::int32_t whole = Checksum::compute(Kind::System, text);
        EXPECT_EQ(Checksum::computeUtf8(Kind::System, utf8), whole);
        for (std::size_t at = 0; at <= utf8.size(); ++at) {
            Checksum::Accumulator pieces(Kind::System);
            pieces.addUtf8(std::string_view(utf8).substr(0, at));
            pieces.addUtf8(std::string_view(utf8).substr(at));
            EXPECT_EQ(pieces.result(), whole) << text.toStdString() << " split at " << at;
        }
    }
    // The emoji counts twice as "?", on the second and third weights.
    const int* w = Checksum::SystemWeights.data();
    EXPECT_EQ(Checksum::compute(Kind::System, QStringLiteral("\U0001F600")), 63 * w[1] + 63 * w[2]);
}

TEST(ChecksumTest, ACharacterBeyondAsciiCountsWhereverItFallsInALongText)
{
    // Long ASCII runs are summed in blocks; a Cyrillic letter at or next to a block's
    // edge must still count once, with its own code and weight.
    const std::span<const int> weights = weightsOf(Kind::Application);
    const std::size_t period = weights.size() - 1;
    const QString base(300, u'm');
    for (qsizetype at : {0, 1, 62, 63, 64, 65, 127, 128, 129, 255, 256, 299}) {
        QString text = base;
        text[at] = u'Я';
        std::int64_t expected = 0;
        for (qsizetype i = 0; i < text.size(); ++i)
            expected +=
                std::int64_t(weights[std::size_t(i + 1) % period]) * (i == at ? 223 : int(u'm'));
        EXPECT_EQ(Checksum::compute(Kind::Application, text), expected) << "at " << at;
    }
}

TEST(ChecksumTest, BytesThatAreNotUtf8CountAsQuestionMarks)
{
    const int* w = Checksum::SystemWeights.data();
    const struct
    {
        std::string bytes;
        std::int32_t expected;
    } cases[] = {
        {"\xff", 63 * w[1]},
        {"\xd0", 63 * w[1]}, // a lead byte at the very end
        {"\xd0"
         "A",
         63 * w[1] + 65 * w[2]},             // a lead byte without its continuation
        {"\xc0\xaf", 63 * w[1] + 63 * w[2]}, // an overlong form
    };
    for (const auto& c : cases)
        EXPECT_EQ(Checksum::computeUtf8(Kind::System, c.bytes), c.expected);
}

TEST(ChecksumTest, OverflowIsAnErrorNotUndefinedBehaviour)
{
    // High codes under positive weights and low codes under negative ones push the sum
    // up by about 16000 per cycle, past the 32-bit range within a few million characters.
    for (Kind kind : {Kind::System, Kind::Application}) {
        const std::span<const int> weights = weightsOf(kind);
        const std::size_t period = weights.size() - 1;
        QString text;
        text.reserve(4'000'000);
        for (std::size_t i = 1; text.size() < 4'000'000; ++i)
            text.append(weights[i % period] > 0 ? QChar(u'я') : QChar(u'\x01'));
        try {
            Checksum::compute(kind, text);
            ADD_FAILURE() << "no overflow reported";
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), ErrorNumber::Overflow);
        }
    }
}

} // namespace
} // namespace kv
