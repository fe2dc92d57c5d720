/*
 * Exercises CryptoManager's signing and checking calls against certificate files that TempStores
 * writes into store folders. Tests sign a document by certificate serial number with SignBySN,
 * then feed the resulting text to CheckSign, which returns the content, the signer certificate,
 * the signing time and, optionally, a keyed answer to a challenge. Each failure tested returns an
 * int32 code and an error text of the form "Код ошибки: 0x…", CRLF and a message, and the outputs
 * checked keep their previous values. Further tests check that the manager rereads replaced store
 * files and that ObjectFactory creates it under either program id.
 */
#include "TestPki.h"

#include <Base64Text.h>
#include <CryptoManager.h>
#include <ObjectFactory.h>
#include <SignedText.h>
#include <SymbolCounter.h>

#include <openssl/hmac.h>

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace kv::crypto::testing {

namespace {

// Compared in full, including the space before CRLF; NoCertificateText is what a serial search
// that finds nothing reports.
const QString NoCertificateText =
    QStringLiteral("Код ошибки: 0x80004005 \r\nОтсутствует сертификат удовлетворяющий "
                   "указанным условиям.");
const QString NotSignedText =
    QStringLiteral("Код ошибки: 0x8009310B \r\nЭЦП в документе не найдена (ASN1 bad tag "
                   "value met).");

class CryptoManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        key = TestPki::makeKey();
        CertificateRequest request;
        request.serial = 0xABCD12;
        cert = TestPki::makeCertificate(request, key.get());
        // Store 1 is the one SignBySN searches; the certificate goes there with its key under
        // signer.pem.
        stores.add(1, QStringLiteral("signer.pem"), cert.get(), key.get());
        // Text of serial 0xABCD12 as SignBySN must be given it; a lowercased form of it fails
        // below.
        serial = TestPki::serialText(cert.get());
    }

    QString signedMessage(const QString& doc)
    {
        QString message;
        // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions returning
        // void.
        EXPECT_EQ(manager.SignBySN(doc, serial, &message), 0);
        return message;
    }

    TempStores stores;
    KeyPtr key;
    X509Ptr cert;
    QString serial;
    CryptoManager manager;
};

TEST_F(CryptoManagerTest, SignedDocumentVerifiesWithCertificateAndSigningTime)
{
    const QString doc = QStringLiteral("Платёжное поручение №7\r\nсумма: 100,00\n");
    QString message;
    // Pre-filled so the test shows that success clears the error text.
    QString error = QStringLiteral("stale");
    ASSERT_EQ(manager.SignBySN(doc, serial, &message, &error), 0);
    EXPECT_TRUE(error.isEmpty());
    // The signed text is broken into lines with CRLF.
    EXPECT_TRUE(message.contains(QStringLiteral("\r\n")));

    QString dt, signer, content, checkError = QStringLiteral("stale");
    // The nullptr skips the challenge counter.
    ASSERT_EQ(manager.CheckSign(message, &dt, &signer, &content, nullptr, &checkError), 0)
        << checkError.toStdString();
    EXPECT_EQ(content, doc);
    EXPECT_EQ(signer, TestPki::base64(cert.get()));
    EXPECT_TRUE(checkError.isEmpty());
    // Day.month.year with a one- or two-digit hour, matching the H format used to parse it; the
    // time must lie within two minutes of now.
    const QRegularExpression form(QStringLiteral(R"(^\d\d\.\d\d\.\d{4} \d{1,2}:\d\d:\d\d$)"));
    ASSERT_TRUE(form.match(dt).hasMatch()) << dt.toStdString();
    const QDateTime signedAt = QDateTime::fromString(dt, QStringLiteral("dd.MM.yyyy H:mm:ss"));
    EXPECT_LE(std::abs(signedAt.secsTo(QDateTime::currentDateTime())), 120);
}

TEST_F(CryptoManagerTest, EmptyDocumentSignsAndVerifies)
{
    QString content = QStringLiteral("stale");
    // An empty document signs, and checking it overwrites the stale content with an empty string.
    EXPECT_EQ(manager.CheckSign(signedMessage(QString()), nullptr, nullptr, &content), 0);
    EXPECT_TRUE(content.isEmpty());
}

TEST_F(CryptoManagerTest, SerialNumberSearchFindsOnlyTheMachineStore)
{
    const KeyPtr userKey = TestPki::makeKey();
    CertificateRequest request;
    request.serial = 0x5678;
    const X509Ptr userCert = TestPki::makeCertificate(request, userKey.get());
    // Store 0 holds a valid certificate and key, yet searching for its serial fails like an
    // unknown one.
    stores.add(0, QStringLiteral("user.pem"), userCert.get(), userKey.get());

    struct Case
    {
        QString serial;
        const char* why;
    };
    const Case cases[] = {
        {TestPki::serialText(userCert.get()), "only in the user's store"},
        {serial.toLower(), "serial compared with case"},
        {QStringLiteral("99"), "unknown serial"},
    };
    for (const Case& c : cases) {
        QString message = QStringLiteral("stale"), error;
        EXPECT_EQ(manager.SignBySN(QStringLiteral("x"), c.serial, &message, &error),
                  int32_t(0x80004005))
            << c.why;
        EXPECT_EQ(error, NoCertificateText) << c.why;
        // A failed search leaves the message untouched.
        EXPECT_EQ(message, QStringLiteral("stale")) << c.why;
    }
}

TEST_F(CryptoManagerTest, SignWithoutOutputSignsNothingButStillSearches)
{
    QString error = QStringLiteral("stale");
    // A null message pointer still runs the search and reports success; the next line shows that
    // an unknown serial still fails with the default output arguments.
    EXPECT_EQ(manager.SignBySN(QStringLiteral("x"), serial, nullptr, &error), 0);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(manager.SignBySN(QStringLiteral("x"), QStringLiteral("99")), int32_t(0x80004005));
}

TEST_F(CryptoManagerTest, CertificateWithoutUsableKeyCannotSign)
{
    const KeyPtr otherKey = TestPki::makeKey();
    struct Case
    {
        const char* file;
        QByteArray content;
    };
    CertificateRequest request;
    // Serial 77 prints as hex 4D, the text searched below.
    request.serial = 77;
    const X509Ptr other = TestPki::makeCertificate(request, otherKey.get());
    // The certificate alone, with its key encrypted under a password, or with the fixture's key
    // that does not match it. Each returns 0x8009200B rather than the not-found code.
    const Case cases[] = {
        {"no-key.pem", TestPki::pem(other.get())},
        {"protected-key.pem", TestPki::pem(other.get()) + TestPki::pem(otherKey.get(), "secret")},
        {"wrong-key.pem", TestPki::pem(other.get()) + TestPki::pem(key.get())},
    };
    for (const Case& c : cases) {
        const TempStores local;
        local.write(1, QString::fromLatin1(c.file), c.content);
        QString error;
        EXPECT_EQ(manager.SignBySN(QStringLiteral("x"), QStringLiteral("4D"), &error, &error),
                  int32_t(0x8009200B))
            << c.file;
        EXPECT_TRUE(error.startsWith(QStringLiteral("Код ошибки: 0x8009200B \r\n"))) << c.file;
    }
}

TEST_F(CryptoManagerTest, KeyInSiblingFileOrPkcs12Signs)
{
    const TempStores local;
    const KeyPtr k1 = TestPki::makeKey(), k2 = TestPki::makeKey();
    CertificateRequest request;
    request.serial = 0x21;
    const X509Ptr c1 = TestPki::makeCertificate(request, k1.get());
    request.serial = 0x22;
    const X509Ptr c2 = TestPki::makeCertificate(request, k2.get());
    // The first key sits in its own file with the same base name, and the second pair comes as a
    // PKCS#12 bundle. Serials 0x21 and 0x22 are searched as the texts 21 and 22.
    local.write(1, QStringLiteral("a.crt"), TestPki::pem(c1.get()));
    local.write(1, QStringLiteral("a.key"), TestPki::pem(k1.get()));
    local.write(1, QStringLiteral("b.p12"), TestPki::pkcs12(c2.get(), k2.get()));
    for (const char* sn : {"21", "22"}) {
        QString message, content;
        ASSERT_EQ(manager.SignBySN(QStringLiteral("doc"), QString::fromLatin1(sn), &message), 0)
            << sn;
        EXPECT_EQ(manager.CheckSign(message, nullptr, nullptr, &content), 0) << sn;
        EXPECT_EQ(content, QStringLiteral("doc"));
    }
}

TEST_F(CryptoManagerTest, TextThatIsNotSignedDataGivesMessage135)
{
    // Empty text, non-base64 text, base64 of plain bytes, a bare certificate in base64 and the
    // same certificate as PEM all count as not signed.
    const QString cases[] = {
        QString(),
        QStringLiteral("not base64 at all!"),
        QStringLiteral("SGVsbG8gd29ybGQ="),
        TestPki::base64(cert.get()),
        QString::fromLatin1(TestPki::pem(cert.get())),
    };
    for (const QString& text : cases) {
        QString dt = QStringLiteral("stale"), error;
        EXPECT_EQ(manager.CheckSign(text, &dt, nullptr, nullptr, nullptr, &error),
                  int32_t(0x8009310B))
            << text.toStdString();
        EXPECT_EQ(error, NotSignedText);
        // The time output keeps its old value on failure.
        EXPECT_EQ(dt, QStringLiteral("stale"));
    }
}

TEST_F(CryptoManagerTest, TamperedMessageFails)
{
    const QString doc = QStringLiteral("pay 100 to Ivanov");
    // The signed text decodes to DER; SignedText::encode gives the content bytes as stored there,
    // so indexOf finds the amount inside the message.
    QByteArray der = *Base64Text::decode(signedMessage(doc));
    const QByteArray original = SignedText::encode(QStringLiteral("100"));
    const int at = der.indexOf(original);
    ASSERT_GE(at, 0);
    // Overwriting the first byte of that run changes the signed content, so verification fails
    // with 0x80090006 and content is not written.
    der[at] = '9';
    QString content = QStringLiteral("stale"), error;
    EXPECT_EQ(
        manager.CheckSign(Base64Text::encode(der), nullptr, nullptr, &content, nullptr, &error),
        int32_t(0x80090006));
    EXPECT_EQ(error, QStringLiteral("Код ошибки: 0x80090006 \r\nНеправильная подпись."));
    EXPECT_EQ(content, QStringLiteral("stale"));
}

TEST_F(CryptoManagerTest, OmittedOutputsStillSetResult)
{
    // With every output argument left at its default, the return code alone still reports the
    // outcome.
    EXPECT_EQ(manager.CheckSign(QStringLiteral("junk")), int32_t(0x8009310B));
    EXPECT_EQ(manager.CheckSign(signedMessage(QStringLiteral("x"))), 0);
    EXPECT_EQ(manager.GetCertInfo(QStringLiteral("junk")), int32_t(0x80092009));
}

TEST_F(CryptoManagerTest, HandshakeAnswersWithKeyedMac)
{
    // 36 hex digits, so 18 key bytes.
    const QString keyHex = QStringLiteral("00112233445566778899aabbccddeeff0123");
    const QString message = signedMessage(QStringLiteral("doc"));
    const int32_t challenge = int32_t(0xCAFEBABE);

    // What a caller holding the same key computes.
    QByteArray input = QByteArrayLiteral("KV_CryptoManager.SymbolCounter\xCA\xFE\xBA\xBE");
    input += message.toUtf8();
    const QByteArray keyBytes = QByteArray::fromHex(keyHex.toLatin1());
    unsigned char mac[32];
    unsigned int size = 0;
    HMAC(EVP_sha256(), keyBytes.constData(), int(keyBytes.size()),
         reinterpret_cast<const unsigned char*>(input.constData()), size_t(input.size()), mac,
         &size);
    // The expected answer is the MAC's first four bytes read big-endian as a signed int.
    const int32_t expected =
        int32_t(uint32_t(mac[0]) << 24 | uint32_t(mac[1]) << 16 | uint32_t(mac[2]) << 8 | mac[3]);

    stores.setHandshakeKey(keyHex);
    // The counter carries the challenge in and the answer out.
    int32_t counter = challenge;
    ASSERT_EQ(manager.CheckSign(message, nullptr, nullptr, nullptr, &counter), 0);
    EXPECT_EQ(counter, expected);

    struct Case
    {
        QString key;
        QString message;
        int32_t challenge;
        int32_t answer;
        const char* why;
    };
    // A zero challenge, no key or a two-byte key give 0, while a failed check leaves the challenge
    // in the counter.
    const Case cases[] = {
        {keyHex, message, 0, 0, "no challenge, no answer"},
        {QString(), message, challenge, 0, "no key configured"},
        {QStringLiteral("0011"), message, challenge, 0, "key too short"},
        {keyHex, QStringLiteral("junk"), challenge, challenge, "failed check answers nothing"},
    };
    for (const Case& c : cases) {
        stores.setHandshakeKey(c.key);
        counter = c.challenge;
        manager.CheckSign(c.message, nullptr, nullptr, nullptr, &counter);
        EXPECT_EQ(counter, c.answer) << c.why;
    }
}

} // namespace

} // namespace kv::crypto::testing

namespace kv::crypto::testing {

namespace {

// One CryptoManager across file changes. A certificate without key gives 0x8009200B, and adding
// the key lets it sign. Replacing it with serial 0x12 makes 11 not found and 12 signable, and
// deleting the file makes 12 not found. Each call therefore sees the current files.
TEST(CertificateStoreTest, ReplacedFilesAreReadAgain)
{
    const TempStores stores;
    const KeyPtr key = TestPki::makeKey();
    CertificateRequest request;
    request.serial = 0x11;
    const X509Ptr first = TestPki::makeCertificate(request, key.get());
    request.serial = 0x12;
    const X509Ptr second = TestPki::makeCertificate(request, key.get());
    CryptoManager manager;
    QString message;

    stores.add(1, "signer.pem", first.get(), nullptr);
    EXPECT_EQ(manager.SignBySN("x", "11", &message), int32_t(0x8009200B)) << "no key yet";
    stores.add(1, "signer.pem", first.get(), key.get());
    EXPECT_EQ(manager.SignBySN("x", "11", &message), 0);
    stores.add(1, "signer.pem", second.get(), key.get());
    EXPECT_EQ(manager.SignBySN("x", "11", &message), int32_t(0x80004005));
    EXPECT_EQ(manager.SignBySN("x", "12", &message), 0);
    QFile::remove(stores.folder(1) + "/signer.pem");
    EXPECT_EQ(manager.SignBySN("x", "12", &message), int32_t(0x80004005));
}

} // namespace

} // namespace kv::crypto::testing

namespace kv::crypto::testing {

namespace {

TEST(CryptoManagerClassTest, CreatedByProgId)
{
    // Both the plain and the .1-suffixed program id must yield a CryptoManager.
    for (const char* progId :
         {"KV_CryptoManager.CryptoManager", "KV_CryptoManager.CryptoManager.1"}) {
        const std::shared_ptr<QObject> object = ObjectFactory::create(QString::fromLatin1(progId));
        EXPECT_NE(dynamic_cast<CryptoManager*>(object.get()), nullptr) << progId;
    }
}

} // namespace

} // namespace kv::crypto::testing
