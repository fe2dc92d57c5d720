/*
 * Converts text between QString and a single-byte Cyrillic code page through two tables that are
 * built once, on first use, by asking iconv to decode each of the 256 byte values. Decoding looks
 * each byte up in a fixed array, and encoding looks each UTF-16 unit up in a hash, with a shortcut
 * for ASCII. A character with no code becomes '?'.
 */
#include "Windows1251.h"

#include <QHash>

#include <array>
#include <iconv.h>

namespace kv {

namespace {

/// Both directions as tables, decoded once through iconv.
struct CodePage
{
    std::array<char16_t, 256> toUnicode{};
    QHash<char16_t, unsigned char> fromUnicode;

    CodePage()
    {
        // If iconv_open fails, only bytes below 128 map to themselves and every other byte decodes
        // to '?'.
        iconv_t cd = iconv_open("UTF-16LE", "WINDOWS-1251");
        for (int code = 0; code < 256; ++code) {
            char in = char(code);
            char16_t out = u'?';
            if (cd != iconv_t(-1)) {
                char* inPtr = &in;
                size_t inLeft = 1;
                char* outPtr = reinterpret_cast<char*>(&out);
                size_t outLeft = sizeof(out);
                if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1))
                    out = u'?';
                // Resets the conversion state so that a failed byte cannot affect the next one.
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
            } else if (code < 128) {
                out = char16_t(code);
            }
            toUnicode[code] = out;
            // '?' goes into the reverse table only for the byte '?' itself, so unmappable bytes
            // never claim that key.
            if (out != u'?' || code == '?')
                fromUnicode.insert(out, static_cast<unsigned char>(code));
        }
        if (cd != iconv_t(-1))
            iconv_close(cd);
    }
};

const CodePage& codePage()
{
    static const CodePage page;
    return page;
}

} // namespace

unsigned char windows1251Code(QChar c)
{
    if (c.unicode() < 128)
        return static_cast<unsigned char>(c.unicode());
    return codePage().fromUnicode.value(c.unicode(), '?');
}

QByteArray toWindows1251(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    // Each UTF-16 unit gives exactly one byte, so a character outside the Basic Multilingual Plane
    // gives two '?' bytes.
    for (QChar c : text)
        bytes.append(char(windows1251Code(c)));
    return bytes;
}

QString fromWindows1251(const QByteArray& bytes)
{
    const CodePage& page = codePage();
    QString text;
    text.reserve(bytes.size());
    for (char b : bytes)
        text.append(QChar(page.toUnicode[static_cast<unsigned char>(b)]));
    return text;
}

} // namespace kv
