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
    /// platform, or UTF-8 from other signers. A byte-order mark decides; otherwise
    /// content that is valid UTF-8 without control characters (other than tab, CR, LF)
    /// is UTF-8, and even-length content that is valid UTF-16LE is UTF-16LE unless it
    /// reads as private-use or unassigned characters. Anything else is read as
    /// Windows-1251.
    static QString decode(const QByteArray& bytes);
};

} // namespace kv::crypto
