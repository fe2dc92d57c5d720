/*
 * Reversibly shifts each character's Windows-1251 code up by Offset and back, for values kept in
 * the login settings; scramble throws a SystemError naming the character when the shift cannot
 * round-trip.
 */
#include "DataSourceScramble.h"

#include "Common.h"

#include <Error.h>
#include <Windows1251.h>

namespace kv {

namespace {

constexpr int LastCode = 255;

/// The character of a code-page byte, and whether it maps back to the same byte.
bool representable(int code)
{
    const QByteArray byte(1, char(code));
    const QString text = fromWindows1251(byte);
    return toWindows1251(text) == byte;
}

[[noreturn]] void refuse(QChar c)
{
    QString text = Common::SystemString(QStringLiteral("ErrorMessageCharacterCannotBeScrambled"));
    if (text.isEmpty())
        text = QStringLiteral("This character cannot be stored in the login settings: ");
    throw Error(ErrorNumber::SystemError, text + c);
}

} // namespace

QString DataSourceScramble::scramble(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        const int code = windows1251Code(c);
        // Refused: a character with no code-page byte (it maps to '?' but is not '?'), a shifted
        // code past 255, or a shifted byte that does not map back to itself.
        if ((code == '?' && c != u'?') || code + Offset > LastCode || !representable(code + Offset))
            refuse(c);
        bytes.append(char(code + Offset));
    }
    return fromWindows1251(bytes);
}

QString DataSourceScramble::unscramble(const QString& text)
{
    QByteArray bytes = toWindows1251(text);
    for (char& b : bytes) {
        const int code = static_cast<unsigned char>(b);
        // Codes below Offset cannot come from scramble and pass through unchanged.
        if (code >= Offset)
            b = char(code - Offset);
    }
    return fromWindows1251(bytes);
}

} // namespace kv
