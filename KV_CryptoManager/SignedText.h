#pragma once

#include <QByteArray>
#include <QString>

namespace kv::crypto {

/// The bytes a document is signed as. The original platform signs a string's wide
/// characters, so documents are signed as UTF-16LE without a byte-order mark; messages
/// from either side then verify to the same text.
class SignedText
{
public:
    static QByteArray encode(const QString& text);
    /// Reads the content of a message: UTF-16LE as signed here and by the original
    /// platform, or UTF-8 or Windows-1251 from other signers. A byte-order mark decides;
    /// otherwise UTF-16LE is taken only when its text is plausible for the signers'
    /// languages (Latin and Cyrillic letters, their punctuation, tab, line and page
    /// breaks) and neither the UTF-8 nor the Windows-1251 reading is. Else valid UTF-8
    /// (control characters included) is UTF-8, and anything else Windows-1251.
    static QString decode(const QByteArray& bytes);
};

} // namespace kv::crypto
