// The exported functions as a foreign program reaches them: dlopen and dlsym, byte
// buffers in Windows-1251.

#include "TestPki.h"

#include <Base64Text.h>

#include <Windows1251.h>

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <vector>

namespace kv::crypto::testing {

namespace {

using PutSignature = int (*)(const char*, const char*, const char*, const char*, int, int, char*,
                             int, char*, int);
using CheckSignature = int (*)(const char*, int, int, const char*, int, char*, int, char*, int,
                               char*, int, char*, int);
using SearchCertificate = int (*)(int, const char*, const char*, const char*, const char*, int,
                                  char*, int, char*, int, char*, int);

// Codes the exported functions return, compared as int; the error texts below show them in hex.
constexpr int OutOfMemory = int(0x8007000E);
constexpr int InvalidArg = int(0x80070057);
// Plain 87, which the error text prints as 0x57.
constexpr int InvalidParameter = 87;
// Fill byte for every new buffer; any other byte in the guard area means a write past the reported
// size.
constexpr char Canary = '\x5A';

/// A caller's buffer with guard bytes behind it, to catch writes past its size.
class Buffer
{
public:
    // Allocates 16 guard bytes beyond size, all filled with Canary; only size is passed to the
    // callee.
    explicit Buffer(int size = 8192)
        : m_bytes(size_t(size) + 16, Canary)
        , m_size(size)
    {}
    char* data() { return m_bytes.data(); }
    int size() const { return m_size; }
    // Reads up to the first NUL, so it is meaningful once the callee has written a terminated
    // string.
    QByteArray text() const { return QByteArray(m_bytes.data()); }
    QString unicode() const { return fromWindows1251(text()); }
    // True when the callee wrote nothing at all, neither inside the size nor past it.
    bool untouched() const
    {
        return std::all_of(m_bytes.begin(), m_bytes.end(), [](char c) { return c == Canary; });
    }
    // Checks only the 16 guard bytes and allows any write inside the reported size.
    bool guardIntact() const
    {
        return std::all_of(m_bytes.begin() + m_size, m_bytes.end(),
                           [](char c) { return c == Canary; });
    }

private:
    std::vector<char> m_bytes;
    int m_size;
};

class ExportedFunctionsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Loaded once for the whole suite. RTLD_NOW resolves every symbol at load time, and
        // RTLD_LOCAL keeps them out of the global symbol namespace.
        library = dlopen(KV_CRYPTO_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        put = reinterpret_cast<PutSignature>(dlsym(library, "DPPutSignature"));
        check = reinterpret_cast<CheckSignature>(dlsym(library, "DPCheckSignature"));
        search = reinterpret_cast<SearchCertificate>(dlsym(library, "DPSearchCertificate"));
    }

    void SetUp() override
    {
        // Checked again in every test, since a failed load in SetUpTestSuite leaves the pointers
        // null.
        ASSERT_TRUE(put && check && search);
        CertificateRequest request;
        // A Cyrillic name and organization make the Windows-1251 conversion visible in the subject
        // texts; serial 0x3C is searched as "3C".
        request.commonName = QStringLiteral("Иванов");
        request.organization = QStringLiteral("Ромашка");
        request.serial = 0x3C;
        request.extendedKeyUsage = QStringLiteral("clientAuth");
        cert = TestPki::makeCertificate(request, key.get());
        // Goes into store 0, which the calls below reach with a store flag of 0.
        stores.add(0, "signer.pem", cert.get(), key.get());
    }

    /// Signs doc by serial number from the user's store into message.
    int sign(const char* doc, Buffer& message, Buffer& error, int encoding = 0)
    {
        // Arguments: document, serial, two empty strings, store flag 0, encoding, then the message
        // and error buffers with their sizes.
        return put(doc, "3C", "", "", 0, encoding, message.data(), message.size(), error.data(),
                   error.size());
    }

    QByteArray signedMessage(const QString& doc)
    {
        // Default 8192-byte buffers; the message text is read back up to its NUL.
        Buffer message, error;
        EXPECT_EQ(sign(toWindows1251(doc).constData(), message, error), 0)
            << error.unicode().toStdString();
        return message.text();
    }

    // static inline, so one library handle and its function pointers serve every test in the
    // suite.
    static inline void* library = nullptr;
    static inline PutSignature put = nullptr;
    static inline CheckSignature check = nullptr;
    static inline SearchCertificate search = nullptr;
    TempStores stores;
    KeyPtr key = TestPki::makeKey();
    X509Ptr cert;
};

TEST_F(ExportedFunctionsTest, SignAndCheckRoundTripInWindows1251)
{
    const QString doc = QStringLiteral("Договор № 15 от 1 марта");
    const QByteArray message = signedMessage(doc);

    Buffer time, certificate, document, error;
    // With flags 1 and 0, an empty string and 0, the call returns the document, the certificate
    // and the time. The signer comes back as base64, and the document converts back from
    // Windows-1251 unchanged.
    ASSERT_EQ(check(message.constData(), 1, 0, "", 0, time.data(), time.size(), certificate.data(),
                    certificate.size(), document.data(), document.size(), error.data(),
                    error.size()),
              0);
    EXPECT_EQ(document.unicode(), doc);
    EXPECT_EQ(certificate.unicode(), TestPki::base64(cert.get()));
    EXPECT_FALSE(time.text().isEmpty());
    EXPECT_EQ(error.text(), "");

    Buffer noDocument;
    // With the flags 0, 1 and a final 1, the call still succeeds but writes an empty string into
    // the document buffer.
    ASSERT_EQ(check(message.constData(), 0, 1, "", 1, time.data(), time.size(), certificate.data(),
                    certificate.size(), noDocument.data(), noDocument.size(), error.data(),
                    error.size()),
              0);
    EXPECT_EQ(noDocument.text(), "");
}

TEST_F(ExportedFunctionsTest, DerEncodingWritesTheRawMessage)
{
    Buffer message, error;
    // Encoding 1 writes raw DER bytes into the message buffer instead of text.
    ASSERT_EQ(sign("doc", message, error, 1), 0);
    const auto* der = reinterpret_cast<const unsigned char*>(message.data());
    // 0x30 is the DER tag for a SEQUENCE.
    ASSERT_EQ(der[0], 0x30);
    // Long-form length: the caller finds the message's size in its header.
    const int lengthBytes = der[1] & 0x7F;
    int length = 0;
    for (int i = 0; i < lengthBytes; ++i)
        length = length * 256 + der[2 + i];
    const QByteArray bytes(message.data(), 2 + lengthBytes + length);
    // A NUL directly follows the DER bytes.
    EXPECT_EQ(message.data()[bytes.size()], '\0');
    // check takes base64 text, so the raw bytes are re-encoded before they are checked.
    const QByteArray base64 = Base64Text::encode(bytes).toLatin1();
    Buffer time, certificate, document;
    EXPECT_EQ(check(base64.constData(), 1, 0, "", 0, time.data(), time.size(), certificate.data(),
                    certificate.size(), document.data(), document.size(), error.data(),
                    error.size()),
              0);
    EXPECT_EQ(document.text(), "doc");
}

TEST_F(ExportedFunctionsTest, ParametersAreChecked)
{
    Buffer a, b, c, error;
    // Both codes use the same wording and differ only in the hex: 0x80070057 versus 0x57.
    const QByteArray invalidArgText =
        toWindows1251(QStringLiteral("Код ошибки: 0x80070057 \r\nПараметр задан неверно."));
    const QByteArray invalidParameterText =
        toWindows1251(QStringLiteral("Код ошибки: 0x57 \r\nПараметр задан неверно."));
    struct Case
    {
        const char* what;
        std::function<int()> call;
        int code;
    };
    // Each case breaks one argument. In check and search, a null string, a null buffer or a zero
    // size gives 87. Bad flags or modes, and every bad put argument, give 0x80070057.
    const Case cases[] = {
        {"empty document", [&] { return sign("", a, error); }, InvalidArg},
        {"null document",
         [&] {
             return put(nullptr, "3C", "", "", 0, 0, a.data(), a.size(), error.data(),
                        error.size());
         },
         InvalidArg},
        {"null subject",
         [&] {
             return put("d", "3C", "", nullptr, 0, 0, a.data(), a.size(), error.data(),
                        error.size());
         },
         InvalidArg},
        {"zero message size",
         [&] { return put("d", "3C", "", "", 0, 0, a.data(), 0, error.data(), error.size()); },
         InvalidArg},
        {"negative message size",
         [&] { return put("d", "3C", "", "", 0, 0, a.data(), -5, error.data(), error.size()); },
         InvalidArg},
        {"encoding 2", [&] { return sign("d", a, error, 2); }, InvalidArg},
        {"store flag 2",
         [&] {
             return put("d", "3C", "", "", 2, 0, a.data(), a.size(), error.data(), error.size());
         },
         InvalidArg},
        {"check: null reserved",
         [&] {
             return check("x", 1, 0, nullptr, 0, a.data(), a.size(), b.data(), b.size(), c.data(),
                          c.size(), error.data(), error.size());
         },
         InvalidParameter},
        {"check: null document buffer",
         [&] {
             return check("x", 1, 0, "", 0, a.data(), a.size(), b.data(), b.size(), nullptr,
                          c.size(), error.data(), error.size());
         },
         InvalidParameter},
        {"check: flag 2",
         [&] {
             return check("x", 1, 2, "", 0, a.data(), a.size(), b.data(), b.size(), c.data(),
                          c.size(), error.data(), error.size());
         },
         InvalidArg},
        {"search: zero keys size",
         [&] {
             return search(0, "", "", "", "", 0, a.data(), 0, b.data(), b.size(), error.data(),
                           error.size());
         },
         InvalidParameter},
        {"search: mode 2",
         [&] {
             return search(2, "", "", "", "", 0, a.data(), a.size(), b.data(), b.size(),
                           error.data(), error.size());
         },
         InvalidArg},
    };
    // The one error buffer is reused, so each case must overwrite it with its own text and stay
    // within its size.
    for (const Case& testCase : cases) {
        EXPECT_EQ(testCase.call(), testCase.code) << testCase.what;
        EXPECT_EQ(error.text(),
                  testCase.code == InvalidParameter ? invalidParameterText : invalidArgText)
            << testCase.what;
        EXPECT_TRUE(error.guardIntact()) << testCase.what;
    }
    // Without a usable error buffer the code still comes back.
    EXPECT_EQ(put("", "3C", "", "", 0, 0, a.data(), a.size(), nullptr, 10), InvalidArg);
}

/// An RSA signature always has the same length, so a second message is as long as the
/// first; an ECDSA signature's encoding varies by a byte or two from one signing to the next.
class ExportedFunctionsRsaTest : public ExportedFunctionsTest
{
protected:
    // Runs before SetUp, so the certificate is made for the RSA key rather than for the key from
    // the member initializer.
    ExportedFunctionsRsaTest() { key = TestPki::makeKey(true); }
};

TEST_F(ExportedFunctionsRsaTest, BuffersOneByteTooSmall)
{
    const QByteArray message = signedMessage(QStringLiteral("документ"));

    // The signed message itself.
    Buffer error;
    // Exactly the message length leaves no byte for the terminating NUL, so a 1000-byte message
    // would need 1001 bytes. The call fails with the out-of-memory code and writes nothing.
    Buffer tight(int(message.size()));
    EXPECT_EQ(sign(toWindows1251(QStringLiteral("документ")).constData(), tight, error),
              OutOfMemory);
    EXPECT_TRUE(tight.untouched());
    EXPECT_EQ(error.unicode(), QStringLiteral("Код ошибки: 0x8007000E \r\nНедостаточно памяти "
                                              "для завершения операции."));

    // The values of a description: nothing is written to either list.
    Buffer keys, values;
    // A first search with ample buffers measures the values text for serial 3C.
    ASSERT_EQ(search(1, "", "3C", "", "", 0, keys.data(), keys.size(), values.data(), values.size(),
                     error.data(), error.size()),
              0);
    // The keys buffer has plenty of room, while the values buffer lacks one byte for the NUL. The
    // failure still leaves both lists untouched, so neither is written until both are known to
    // fit.
    Buffer tightKeys, tightValues(int(values.text().size()));
    EXPECT_EQ(search(1, "", "3C", "", "", 0, tightKeys.data(), tightKeys.size(), tightValues.data(),
                     tightValues.size(), error.data(), error.size()),
              OutOfMemory);
    EXPECT_TRUE(tightKeys.untouched());
    EXPECT_TRUE(tightValues.untouched());

    // An error text that does not fit leaves the error buffer alone.
    const QByteArray notSigned = toWindows1251(QStringLiteral(
        "Код ошибки: 0x8009310B \r\nЭЦП в документе не найдена (ASN1 bad tag value met)."));
    // An error buffer the exact length of the text has no room for its NUL, so the call reports
    // out of memory instead of not-signed and writes nothing.
    Buffer a, b, c, tightError(int(notSigned.size()));
    EXPECT_EQ(check("junk", 1, 0, "", 0, a.data(), a.size(), b.data(), b.size(), c.data(), c.size(),
                    tightError.data(), tightError.size()),
              OutOfMemory);
    EXPECT_TRUE(tightError.untouched());
    // One more byte fits the text with its NUL, and the real code comes back.
    Buffer exactError(int(notSigned.size()) + 1);
    EXPECT_EQ(check("junk", 1, 0, "", 0, a.data(), a.size(), b.data(), b.size(), c.data(), c.size(),
                    exactError.data(), exactError.size()),
              int(0x8009310B));
    EXPECT_EQ(exactError.text(), notSigned);
    EXPECT_TRUE(exactError.guardIntact());
}

TEST_F(ExportedFunctionsTest, SearchDescribesWithTabs)
{
    Buffer keys, values, error;
    const QByteArray filter = toWindows1251(QStringLiteral("CN=Иванов, O=Ромашка, C=RU"));
    // Mode 1 searches by an extended key usage OID and a subject filter given in Windows-1251; the
    // results come back as two tab-separated lists.
    ASSERT_EQ(search(1, "", "", "1.3.6.1.5.5.7.3.2", filter.constData(), 0, keys.data(),
                     keys.size(), values.data(), values.size(), error.data(), error.size()),
              0)
        << error.unicode().toStdString();
    const QStringList keyList = keys.unicode().split('\t');
    const QStringList valueList = values.unicode().split('\t');
    // Keys and values pair up by position.
    ASSERT_EQ(keyList.size(), valueList.size());
    EXPECT_EQ(keyList.first(), "Version");
    EXPECT_EQ(keyList.last(), "ExtendetKeyUsage::Name");
    EXPECT_EQ(valueList.at(keyList.indexOf("SubjectName")), "CN=Иванов, O=Ромашка, C=RU");
    EXPECT_EQ(valueList.at(keyList.indexOf("HasPrivateKey")), "TRUE");
    // The last value is the Russian name of the clientAuth usage set in SetUp.
    EXPECT_EQ(valueList.last(), "Аутентификация клиента");

    const QByteArray text = TestPki::base64(cert.get()).toLatin1();
    Buffer keys0, values0;
    // Mode 0 describes a certificate passed as base64 text instead of searching the stores, and
    // yields the same key list.
    ASSERT_EQ(search(0, text.constData(), "", "", "", 0, keys0.data(), keys0.size(), values0.data(),
                     values0.size(), error.data(), error.size()),
              0);
    EXPECT_EQ(keys0.text(), keys.text());
    // A bare certificate comes with no private key, so a FALSE value appears between tabs.
    EXPECT_TRUE(values0.unicode().contains("\tFALSE\t")) << "no key with a bare certificate";

    // No certificate in the stores has the subject CN=Петров, so the search returns the not-found
    // code and text.
    EXPECT_EQ(search(1, "", "", "1.3.6.1.5.5.7.3.2", "CN=Петров", 0, keys.data(), keys.size(),
                     values.data(), values.size(), error.data(), error.size()),
              int(0x80004005));
    EXPECT_EQ(error.unicode(), QStringLiteral("Код ошибки: 0x80004005 \r\nОтсутствует "
                                              "сертификат удовлетворяющий указанным условиям."));
}

} // namespace

} // namespace kv::crypto::testing
