/*
 * Converts test text into raw bytes of a named iconv encoding, optionally with a byte-order mark,
 * for tests that need a file in that encoding.
 */
#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>

#include <gtest/gtest.h>

#include <iconv.h>

namespace kv::testing {

/// text in an encoding iconv knows, after a byte-order mark when bom is set.
inline QByteArray encodeAs(const QString& text, const char* encoding, bool bom = false)
{
    // The mark U+FEFF is added before conversion, so iconv writes it in the target encoding's own
    // byte form.
    const QByteArray utf8 = (bom ? QString(QChar(0xFEFF)) + text : text).toUtf8();
    iconv_t cd = iconv_open(encoding, "UTF-8");
    EXPECT_NE(cd, iconv_t(-1)) << encoding;
    if (cd == iconv_t(-1))
        return {};
    // The buffer allows four bytes for each input byte plus slack. The tail that stays unused,
    // counted by outLeft, is cut off after conversion.
    QByteArray out(utf8.size() * 4 + 8, '\0');
    char* in = const_cast<char*>(utf8.constData());
    std::size_t inLeft = std::size_t(utf8.size());
    char* outPtr = out.data();
    std::size_t outLeft = std::size_t(out.size());
    EXPECT_NE(iconv(cd, &in, &inLeft, &outPtr, &outLeft), std::size_t(-1)) << encoding;
    iconv_close(cd);
    out.resize(out.size() - qsizetype(outLeft));
    return out;
}

} // namespace kv::testing
