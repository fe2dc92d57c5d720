/*
 * Turns the bytes of a metadata file into the UTF-8 text the parser reads, and back. detect
 * chooses the encoding: a mark found by markOf wins, then the name from the XML declaration. With
 * neither, or with a declared UTF-8, the default name "UTF-8" stays. decode checks UTF-8 in place
 * with invalidUtf8At and converts any other encoding through iconv in convert; encode runs convert
 * the other way and puts the mark back in front. Failures come back as an empty optional with a
 * problem text giving the byte offset, never as an exception.
 */
#include "MetaDataEncoding.h"

#include "AsciiRun.h"

#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>

namespace kv::detail {

namespace {

struct Mark
{
    QByteArray bytes;
    const char* name;
    /// The mark belongs to the text (it is the start of "<?" or "<"), not before it.
    bool isText = false;
};

/// Longer marks first: the UTF-32 mark starts like the UTF-16 one.
const Mark& markOf(const QByteArray& bytes)
{
    static const Mark marks[] = {
        {QByteArray("\xEF\xBB\xBF", 3), "UTF-8"},
        {QByteArray("\xFF\xFE\x00\x00", 4), "UTF-32LE"},
        {QByteArray("\x00\x00\xFE\xFF", 4), "UTF-32BE"},
        {QByteArray("\xFF\xFE", 2), "UTF-16LE"},
        {QByteArray("\xFE\xFF", 2), "UTF-16BE"},
        {QByteArray("<\x00\x00\x00", 4), "UTF-32LE", true},
        {QByteArray("\x00\x00\x00<", 4), "UTF-32BE", true},
        {QByteArray("<\x00?\x00", 4), "UTF-16LE", true},
        {QByteArray("\x00<\x00?", 4), "UTF-16BE", true},
    };
    // none has a null name, which tells detect to fall through to the declaration.
    static const Mark none{QByteArray(), nullptr};
    for (const Mark& mark : marks) {
        if (bytes.startsWith(mark.bytes))
            return mark;
    }
    return none;
}

/// The encoding named in the XML declaration at the start of an ASCII-compatible text.
QByteArray declaredEncoding(const QByteArray& bytes)
{
    // The declaration must begin at byte 0; leading blanks hide it, and the text is then treated
    // as UTF-8.
    if (!bytes.startsWith("<?xml"))
        return {};
    const qsizetype end = bytes.indexOf("?>");
    if (end < 0)
        return {};
    static const QRegularExpression encoding(
        QStringLiteral("\\sencoding\\s*=\\s*[\"']([A-Za-z][A-Za-z0-9._:-]*)[\"']"));
    // The bytes before the first "?>" are read as Latin-1; encoding="windows-1251" yields
    // windows-1251.
    const QRegularExpressionMatch match = encoding.match(QString::fromLatin1(bytes.left(end)));
    return match.hasMatch() ? match.captured(1).toLatin1() : QByteArray();
}

bool isUtf8(const QByteArray& name)
{
    // Case-insensitive, so "utf8" and "Utf-8" both count as UTF-8.
    const QByteArray upper = name.toUpper();
    return upper == "UTF-8" || upper == "UTF8";
}

/// Offset of the first byte that does not start a valid UTF-8 sequence (overlong forms,
/// surrogates and code points beyond U+10FFFF included), or -1 when all of text is valid.
qsizetype invalidUtf8At(QByteArrayView text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        i += qsizetype(asciiRunLength(bytes + i, std::size_t(size - i)));
        if (i >= size)
            break;
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        qsizetype length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        // The ranges exclude overlong forms (leads C0 and C1, E0 with a second byte below A0, F0
        // below 90), surrogates (ED above 9F) and code points above U+10FFFF (F4 above 8F, leads
        // F5 and up); a stray continuation byte as a lead also fails.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return i;
        }
        // A sequence cut off at the end fails at its lead byte; the size test runs first, so
        // bytes[i + 1] is never read past the end.
        if (i + length > size || bytes[i + 1] < low || bytes[i + 1] > high)
            return i;
        for (qsizetype k = 2; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80)
                return i;
        }
        i += length;
    }
    return -1;
}

/// Converts all of input; on failure nothing, with the offset of the first byte that
/// could not be converted.
std::optional<QByteArray> convert(const QByteArray& input, const char* to, const char* from,
                                  qsizetype& failedAt, bool& unknown)
{
    unknown = false;
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1)) {
        unknown = true;
        return std::nullopt;
    }
    QByteArray output;
    // The buffer starts at four times the input plus 16, so 100 input bytes get 416; on E2BIG it
    // is doubled.
    output.resize(input.size() * 4 + 16);
    char* in = const_cast<char*>(input.constData());
    std::size_t inLeft = std::size_t(input.size());
    char* out = output.data();
    std::size_t outLeft = std::size_t(output.size());
    std::optional<QByteArray> result;
    for (;;) {
        if (iconv(cd, &in, &inLeft, &out, &outLeft) != std::size_t(-1)) {
            output.resize(output.size() - qsizetype(outLeft));
            result = output;
            break;
        }
        if (errno != E2BIG) {
            // Any other error, an invalid or incomplete sequence, gives the number of input bytes
            // consumed so far as the failing offset.
            failedAt = input.size() - qsizetype(inLeft);
            break;
        }
        // The written length is saved before the resize, because the resize may move the data.
        const qsizetype used = output.size() - qsizetype(outLeft);
        output.resize(output.size() * 2);
        out = output.data() + used;
        outLeft = std::size_t(output.size() - used);
    }
    iconv_close(cd);
    return result;
}

} // namespace

MetaDataEncoding::Encoding MetaDataEncoding::detect(const QByteArray& bytes)
{
    Encoding encoding;
    const Mark& mark = markOf(bytes);
    if (mark.name) {
        encoding.name = mark.name;
        // Marks that belong to the text leave bom empty, so the first character stays in the text
        // given to iconv.
        if (!mark.isText)
            encoding.bom = mark.bytes;
        return encoding;
    }
    const QByteArray declared = declaredEncoding(bytes);
    // A declared UTF-8 keeps the default spelling "UTF-8", so decode takes the validating path.
    if (!declared.isEmpty() && !isUtf8(declared))
        encoding.name = declared;
    return encoding;
}

MetaDataEncoding::Decoded MetaDataEncoding::decode(const QByteArray& bytes, qsizetype asciiPrefix)
{
    Decoded decoded;
    decoded.encoding = detect(bytes);
    const QByteArray& name = decoded.encoding.name;
    qsizetype failedAt = 0;
    bool unknown = false;
    if (name == "UTF-8") {
        // Already the parser's encoding: checked, and passed on without a copy.
        const qsizetype markSize = decoded.encoding.bom.size();
        // The check starts after what is known to be ASCII (a mark never is).
        const qsizetype from = std::max(markSize, std::min(asciiPrefix, bytes.size()));
        failedAt = invalidUtf8At(QByteArrayView(bytes).sliced(from));
        if (failedAt >= 0)
            failedAt += from - markSize;
        if (failedAt < 0) {
            decoded.utf8 = markSize == 0 ? bytes : bytes.sliced(markSize);
            return decoded;
        }
    } else {
        // The mark is stripped before conversion, so failedAt is relative to the unmarked text
        // here too.
        decoded.utf8 = convert(bytes.mid(decoded.encoding.bom.size()), "UTF-8", name.constData(),
                               failedAt, unknown);
    }
    if (decoded.utf8)
        return decoded;
    // unknown is set only when iconv_open rejects the name.
    decoded.problem = unknown ? QStringLiteral("unknown encoding ") + QString::fromLatin1(name)
                              : QStringLiteral("bytes not valid in the encoding %1 at byte %2")
                                    .arg(QString::fromLatin1(name))
                                    .arg(failedAt + decoded.encoding.bom.size());
    return decoded;
}

std::optional<QByteArray> MetaDataEncoding::encode(const QByteArray& utf8, const Encoding& encoding)
{
    qsizetype failedAt = 0;
    bool unknown = false;
    std::optional<QByteArray> text =
        convert(utf8, encoding.name.constData(), "UTF-8", failedAt, unknown);
    if (!text)
        return std::nullopt;
    // For encodings detected from the text rather than a mark, bom is empty, so the result matches
    // the original bytes.
    return encoding.bom + *text;
}

} // namespace kv::detail
