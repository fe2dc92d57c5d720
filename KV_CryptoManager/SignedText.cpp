#include "SignedText.h"

#include <Windows1251.h>

#include <QStringDecoder>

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

bool hasControlCharacters(const QString& text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t' && u != u'\r' && u != u'\n') || u == 0x7F)
            return true;
    }
    return false;
}

/// Wide text of real documents holds no private-use or unassigned characters; bytes of
/// an 8-bit code page read in pairs nearly always do.
bool isPlausibleWideText(const QString& text)
{
    if (hasControlCharacters(text))
        return false;
    for (QChar c : text) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_PrivateUse || category == QChar::Other_NotAssigned ||
            category == QChar::Other_Surrogate)
            return false;
    }
    return true;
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
    if (utf8 && !hasControlCharacters(*utf8))
        return *utf8;
    if (bytes.size() % 2 == 0) {
        const auto utf16 = strictDecode(QStringDecoder::Utf16LE, bytes);
        if (utf16 && (utf8 || isPlausibleWideText(*utf16)))
            return *utf16;
    }
    return utf8 ? *utf8 : fromWindows1251(bytes);
}

} // namespace kv::crypto
