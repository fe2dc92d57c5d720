/*
 * Builds the error texts reported with result codes. Each text is a code line from Messages
 * followed by a Russian description from a fixed table. Data that is not a signed message and a
 * failed certificate search get texts of their own.
 */
#include "CryptoError.h"

#include "Messages.h"

#include <array>

namespace kv::crypto {

namespace {

struct SystemText
{
    int32_t code;
    const char* text;
};

// Russian system descriptions of the codes this component produces.
constexpr std::array systemTexts{
    SystemText{code::Fail, "Неопознанная ошибка"},
    SystemText{code::InvalidArg, "Параметр задан неверно."},
    SystemText{code::InvalidParameter, "Параметр задан неверно."},
    SystemText{code::OutOfMemory, "Недостаточно памяти для завершения операции."},
    SystemText{code::BadSignature, "Неправильная подпись."},
    SystemText{code::HashValue, "Неправильное значение хеша."},
    SystemText{code::SignerNotFound, "Не удается найти исходного подписывающего."},
    SystemText{code::NoMatch, "Не удается найти запрошенный объект."},
    SystemText{code::NoKey,
               "Не удается найти сертификат и закрытый ключ для использования в подписи."},
};

QString systemText(int32_t errorCode)
{
    // Linear search over the table; InvalidArg and InvalidParameter share one description, and
    // codes missing from the table get the unknown-error text.
    for (const SystemText& entry : systemTexts) {
        if (entry.code == errorCode)
            return QString::fromUtf8(entry.text);
    }
    return msg::unknownError();
}

} // namespace

QString errorText(int32_t errorCode)
{
    // The cast hands codes such as 0x80004005 to the code line as unsigned values rather than
    // negative ones.
    const QString head = msg::codeLine(uint32_t(errorCode));
    // Both ASN.1 decoding codes mean the input is not signed data, so they get that text instead
    // of a table lookup.
    if (errorCode == code::AsnBadTag || errorCode == code::AsnEod)
        return head + msg::notSignedData();
    return head + systemText(errorCode);
}

QString noCertificateText()
{
    return msg::codeLine(uint32_t(code::Fail)) + msg::noCertificate();
}

QString failureText(const CryptoFailure& failure)
{
    // A failed search is reported under the general failure code with the missing-certificate
    // text, whatever code the failure carries.
    return failure.noCertificate() ? noCertificateText() : errorText(failure.code());
}

} // namespace kv::crypto
