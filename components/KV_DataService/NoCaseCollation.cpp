#include "NoCaseCollation.h"

#include <QChar>

#include <algorithm>

namespace kv {

namespace {

constexpr char32_t SmallIe = 0x0435;
constexpr char32_t SmallIo = 0x0451;
constexpr char32_t Replacement = 0xFFFD;

template <class Unit> Unit asciiLower(Unit c)
{
    return c >= 'A' && c <= 'Z' ? Unit(c + ('a' - 'A')) : c;
}

/// Reads UTF-16 code points; an unpaired surrogate stands for itself.
struct Utf16Reader
{
    const char16_t* at;
    const char16_t* end;

    /// Where the character holding unit i begins.
    static qsizetype start(const char16_t* text, qsizetype i)
    {
        return i > 0 && QChar::isLowSurrogate(text[i]) && QChar::isHighSurrogate(text[i - 1])
                   ? i - 1
                   : i;
    }

    bool atEnd() const { return at == end; }
    char32_t next()
    {
        const char16_t c = *at++;
        if (QChar::isHighSurrogate(c) && at != end && QChar::isLowSurrogate(*at))
            return QChar::surrogateToUcs4(c, *at++);
        return c;
    }
};

/// Reads UTF-8 code points; a byte that starts no valid sequence reads as U+FFFD, as
/// SQLite's conversion to UTF-16 reads it.
struct Utf8Reader
{
    const unsigned char* at;
    const unsigned char* end;

    /// Where the character holding byte i begins (at most three continuation bytes back).
    static qsizetype start(const unsigned char* text, qsizetype i)
    {
        for (int back = 0; back < 3 && i > 0 && (text[i] & 0xC0) == 0x80; ++back)
            --i;
        return i;
    }

    bool atEnd() const { return at == end; }
    char32_t next()
    {
        const unsigned char lead = *at++;
        if (lead < 0x80)
            return lead;
        int more = 0;
        char32_t point = 0;
        char32_t least = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            more = 1;
            point = lead & 0x1F;
            least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            more = 2;
            point = lead & 0x0F;
            least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            more = 3;
            point = lead & 0x07;
            least = 0x10000;
        } else {
            return Replacement;
        }
        const unsigned char* p = at;
        for (int i = 0; i < more; ++i, ++p) {
            if (p == end || (*p & 0xC0) != 0x80)
                return Replacement;
            point = (point << 6) | (*p & 0x3F);
        }
        if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
            return Replacement;
        at = p;
        return point;
    }
};

char32_t folded(char32_t point)
{
    return point < 0x80 ? asciiLower(point) : QChar::toCaseFolded(point);
}

/// ё and е are one letter for the order; which of them a text has decides only a tie.
char32_t primary(char32_t foldedPoint)
{
    return foldedPoint == SmallIo ? SmallIe : foldedPoint;
}

/// The general case, from the first character outside ASCII on.
template <class Reader> int compareFolded(Reader left, Reader right)
{
    int tie = 0;
    while (!left.atEnd() && !right.atEnd()) {
        const char32_t a = folded(left.next());
        const char32_t b = folded(right.next());
        if (a == b)
            continue;
        const char32_t pa = primary(a);
        const char32_t pb = primary(b);
        if (pa != pb)
            return pa < pb ? -1 : 1;
        if (tie == 0)
            tie = a < b ? -1 : 1;
    }
    if (!left.atEnd())
        return 1;
    if (!right.atEnd())
        return -1;
    return tie;
}

/// Most names are ASCII: compared in place, without the Unicode tables, up to the first
/// character outside ASCII.
template <class Unit, class Reader>
int compareUnits(const Unit* a, qsizetype lengthA, const Unit* b, qsizetype lengthB)
{
    const qsizetype common = std::min(lengthA, lengthB);
    for (qsizetype i = 0; i < common; ++i) {
        const Unit x = a[i];
        const Unit y = b[i];
        if (x == y)
            continue;
        if (x >= 0x80 || y >= 0x80) {
            // The units before i are the same in both: so is where the character begins.
            const qsizetype from = Reader::start(a, i);
            return compareFolded(Reader{a + from, a + lengthA}, Reader{b + from, b + lengthB});
        }
        const Unit lx = asciiLower(x);
        const Unit ly = asciiLower(y);
        if (lx != ly)
            return lx < ly ? -1 : 1;
    }
    // One text is the other's beginning, up to case.
    if (lengthA == lengthB)
        return 0;
    return lengthA < lengthB ? -1 : 1;
}

} // namespace

int NoCaseCollation::compare(QStringView left, QStringView right)
{
    return compareUnits<char16_t, Utf16Reader>(left.utf16(), left.size(), right.utf16(),
                                               right.size());
}

int NoCaseCollation::compareUtf8(const char* left, qsizetype leftBytes, const char* right,
                                 qsizetype rightBytes)
{
    return compareUnits<unsigned char, Utf8Reader>(
        reinterpret_cast<const unsigned char*>(left), leftBytes,
        reinterpret_cast<const unsigned char*>(right), rightBytes);
}

int NoCaseCollation::sqliteUtf8(void*, int leftBytes, const void* left, int rightBytes,
                                const void* right)
{
    return compareUtf8(static_cast<const char*>(left), leftBytes, static_cast<const char*>(right),
                       rightBytes);
}

int NoCaseCollation::sqliteUtf16(void*, int leftBytes, const void* left, int rightBytes,
                                 const void* right)
{
    return compare(QStringView(static_cast<const char16_t*>(left), leftBytes / 2),
                   QStringView(static_cast<const char16_t*>(right), rightBytes / 2));
}

} // namespace kv
