/*
 * Converts bytes to and from Base64 text. Encoding breaks the output into lines of 64 characters,
 * each ending in CR LF. Decoding strips any PEM armour and every line break, space and tab, then
 * decodes strictly, so any other stray character makes it fail.
 */
#include "Base64Text.h"

namespace kv::crypto {

namespace {

constexpr int LineLength = 64;

/// The text between PEM armour lines, or the text itself.
QByteArray withoutArmour(const QByteArray& text)
{
    const int begin = text.indexOf("-----BEGIN ");
    if (begin < 0)
        return text;
    const int bodyStart = text.indexOf('\n', begin);
    const int end = text.indexOf("-----END ", begin);
    // A BEGIN line with no newline after it, or with no END marker after its newline, gives an
    // empty body, which decode turns into nullopt.
    if (bodyStart < 0 || end < bodyStart)
        return {};
    return text.mid(bodyStart + 1, end - bodyStart - 1);
}

} // namespace

QString Base64Text::encode(const QByteArray& bytes)
{
    const QByteArray flat = bytes.toBase64();
    QByteArray out;
    // Reserves room for the Base64 plus two bytes per line. For example, 100 Base64 characters
    // make 2 lines, so it reserves 100 + (100 / 64 + 1) * 2 = 104.
    out.reserve(flat.size() + (flat.size() / LineLength + 1) * 2);
    for (int i = 0; i < flat.size(); i += LineLength) {
        out += flat.mid(i, LineLength);
        out += "\r\n";
    }
    return QString::fromLatin1(out);
}

std::optional<QByteArray> Base64Text::decode(const QString& text)
{
    QByteArray compact;
    const QByteArray body = withoutArmour(text.toLatin1());
    compact.reserve(body.size());
    for (char c : body) {
        if (c != '\r' && c != '\n' && c != ' ' && c != '\t')
            compact += c;
    }
    if (compact.isEmpty())
        return std::nullopt;
    auto result = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

} // namespace kv::crypto
