// Feeds arbitrary input to the signature check, the certificate description and the
// readers behind them. The first byte chooses the entry point; DER input goes in as the
// Base64 text callers pass, so that the ASN.1 readers see the fuzzer's bytes.

#include <CertificateSearch.h>
#include <CryptoManager.h>
#include <SignedText.h>

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    kv::CryptoManager manager;
    QString dt, cert, doc, error;
    QStringList keys, values;
    int32_t counter = 0;
    switch (data[0] % 6) {
    case 0:
        manager.CheckSign(QString::fromLatin1(bytes.toBase64()), &dt, &cert, &doc, &counter,
                          &error);
        break;
    case 1:
        manager.CheckSign(QString::fromUtf8(bytes), &dt, &cert, &doc, nullptr, &error);
        break;
    case 2:
        manager.GetCertInfo(QString::fromLatin1(bytes.toBase64()), &keys, &values, &error);
        break;
    case 3:
        manager.GetCertInfo(QString::fromUtf8(bytes), &keys, &values, &error);
        break;
    case 4:
        kv::crypto::SignedText::decode(bytes);
        break;
    default:
        for (const char* key : {"CN", "O", "T", "OU"})
            kv::crypto::CertificateSearch::attributeValue(QString::fromUtf8(bytes),
                                                          QString::fromLatin1(key));
        break;
    }
    return 0;
}
