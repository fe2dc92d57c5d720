/*
 * Checks that RowTextBuilder::appendCell writes each Variant into a byte buffer exactly as
 * Variant::toString renders it. The values cover integers, doubles at their extremes, text, dates
 * (including NaN and out-of-range serials) and booleans. A second test checks that null adds
 * nothing and that tabs inside text become spaces.
 */
#include "RowTextBuilder.h"

#include <OleDate.h>
#include <Variant.h>

#include <QDateTime>

#include <limits>

#include <gtest/gtest.h>

namespace kv::detail {
namespace {

// Cells read as the values' own text; dates take a faster road there, so they are held
// against the values' own conversion.
TEST(RowTextBuilderTest, CellsMatchTheValuesOwnText)
{
    // The doubles include negative zero, the smallest denormal and the largest finite value. The
    // dates include fractional, negative, limit and beyond-limit serials.
    const Variant values[] = {
        Variant(std::int32_t(-42)),
        Variant(std::int16_t(7)),
        Variant(1234.5),
        Variant(0.1),
        Variant(-0.000123),
        Variant(1e20),
        Variant(1e15),
        Variant(1e-5),
        Variant(-0.0),
        Variant(5e-324),
        Variant(1.7976931348623157e308),
        Variant(123456789012345678.0),
        Variant(2.0 / 3.0),
        Variant(123456789012345.0),
        Variant(-1e14),
        Variant(0.0001),
        Variant(-99999.995),
        Variant(12.5e-300),
        Variant(2.2250738585072014e-308),
        Variant(float(1.1f)),
        Variant(std::int32_t(-2147483647 - 1)),
        Variant(QStringLiteral("Plain text")),
        Variant::fromDate(toOleDate(QDate(2026, 3, 1))),
        Variant::fromDate(toOleDate(QDateTime(QDate(2026, 3, 2), QTime(10, 30, 5)))),
        Variant::fromDate(toOleDate(QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)))),
        Variant::fromDate(0.75),
        Variant::fromDate(-1.25),
        Variant::fromDate(45000.99999999),
        Variant::fromDate(MaxOleDate),
        Variant::fromDate(MinOleDate - 1.0),
        Variant::fromDate(9.15918e31),
        Variant::fromDate(std::numeric_limits<double>::quiet_NaN()),
        Variant(true),
    };
    // One builder serves every value, so any state it keeps between calls must not alter later
    // cells.
    RowTextBuilder builder;
    for (const Variant& value : values) {
        SCOPED_TRACE(value.toString().toStdString());
        // A fresh buffer for each value means the expectation compares that single cell only.
        QByteArray text;
        builder.appendCell(text, value);
        EXPECT_EQ(text.toStdString(), value.toString().toStdString());
    }
}

TEST(RowTextBuilderTest, NullIsEmptyAndTabsBecomeSpaces)
{
    RowTextBuilder builder;
    // appendCell appends to the buffer and keeps what is already there; the test writes the tab
    // separators itself.
    QByteArray text = "\t";
    builder.appendCell(text, Variant::null());
    text += '\t';
    builder.appendCell(text, Variant(QStringLiteral("a\tb\tc — ¶")));
    // Null adds nothing, so the two tabs stay adjacent, and non-ASCII characters survive the round
    // trip through UTF-8.
    EXPECT_EQ(QString::fromUtf8(text), QStringLiteral("\t\ta b c — ¶"));
}

} // namespace
} // namespace kv::detail
