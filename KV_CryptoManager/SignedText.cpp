#include "SignedText.h"

#include <Windows1251.h>

#include <QStringDecoder>

#include <algorithm>

namespace kv::crypto {

namespace {

std::optional<QString> strictDecode(QStringDecoder::Encoding encoding, const QByteArray& bytes)
{
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

/// Characters of the languages documents are signed in (Russian and the Latin-script
/// ones), with the punctuation, currency and layout characters of their texts.
bool isLanguageCharacter(char16_t u)
{
    if (u == u'\t' || u == u'\n' || u == u'\r' || u == u'\f' || u == u'\v')
        return true;
    if (u < 0x20 || (u >= 0x7F && u < 0xA0))
        return false;
    if (u <= 0x024F || (u >= 0x0400 && u <= 0x052F))
        return true;
    return (u >= 0x2010 && u <= 0x2027) || (u >= 0x2030 && u <= 0x205E) ||
           (u >= 0x20A0 && u <= 0x20BF) || u == 0x2116 || u == 0x2122;
}

/// Bytes of 8-bit text read in pairs give Hangul or CJK characters, and wide text read
/// byte by byte gives zero bytes: neither passes.
bool isPlausible(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(),
                       [](QChar c) { return isLanguageCharacter(c.unicode()); });
}

} // namespace

QByteArray SignedText::encode(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (QChar c : text) {
        bytes += char(c.unicode() & 0xFF);
        bytes += char(c.unicode() >> 8);
    }
    return bytes;
}

QString SignedText::decode(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xFE"))
        return strictDecode(QStringDecoder::Utf16LE, bytes.mid(2)).value_or(QString());
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    const auto utf8 = strictDecode(QStringDecoder::Utf8, bytes);
    const QString windows1251 = fromWindows1251(bytes);
    if (bytes.size() % 2 == 0) {
        const auto utf16 = strictDecode(QStringDecoder::Utf16LE, bytes);
        const bool otherPlausible = (utf8 && isPlausible(*utf8)) || isPlausible(windows1251);
        if (utf16 && isPlausible(*utf16) && !otherPlausible)
            return *utf16;
    }
    return utf8 ? *utf8 : windows1251;
}

} // namespace kv::crypto
