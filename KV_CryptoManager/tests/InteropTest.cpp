// Messages travel between this component and OpenSSL's own command-line tool both ways.

#include "TestPki.h"

#include <Base64Text.h>
#include <CryptoManager.h>
#include <SignedText.h>
#include <Windows1251.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kv::crypto::testing {

namespace {

// Each test gets a fresh temporary folder, fresh stores and a new EC key. SetUp puts a self-signed
// certificate for that key into the machine store (flag 1) and into a PEM file that openssl signs
// with.
class InteropTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every test runs the openssl program, so without it each test is skipped rather than
        // failed.
        if (QStandardPaths::findExecutable("openssl").isEmpty())
            GTEST_SKIP() << "the openssl program is not installed";
        CertificateRequest request;
        // The serial 0x42 is the one SignBySN finds from the text "42" in the first test.
        request.serial = 0x42;
        cert = TestPki::makeCertificate(request, key.get());
        stores.add(1, "signer.pem", cert.get(), key.get());
        // openssl's -signer option takes one file holding the certificate followed by its private
        // key.
        write("signer.pem", TestPki::pem(cert.get()) + TestPki::pem(key.get()));
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    void write(const QString& name, const QByteArray& bytes) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QByteArray read(const QString& name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    /// Runs openssl cms with the arguments; true when it succeeded.
    bool openssl(const QStringList& arguments) const
    {
        QProcess process;
        process.start("openssl", QStringList{"cms"} + arguments);
        // A run longer than 20 seconds gives false with no failure message of its own. A nonzero
        // exit also records openssl's standard error as a test failure.
        if (!process.waitForFinished(20000))
            return false;
        if (process.exitCode() != 0)
            ADD_FAILURE() << process.readAllStandardError().toStdString();
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    /// openssl's message for the document bytes, as Base64 text.
    QString opensslSigned(const QByteArray& content, const QStringList& extra = {}) const
    {
        write("doc.bin", content);
        // -nodetach puts the content inside the message and -binary keeps its bytes as given, so
        // line endings and non-ASCII bytes reach the component unchanged.
        EXPECT_TRUE(openssl(QStringList{"-sign", "-binary", "-nodetach", "-outform", "DER",
                                        "-signer", path("signer.pem"), "-in", path("doc.bin"),
                                        "-out", path("doc.p7")} +
                            extra));
        return Base64Text::encode(read("doc.p7"));
    }

    QTemporaryDir dir;
    // Members are built in declaration order, so the stores point the settings at the temporary
    // folders before the manager is constructed.
    TempStores stores;
    KeyPtr key = TestPki::makeKey();
    X509Ptr cert;
    CryptoManager manager;
};

TEST_F(InteropTest, MessageSignedHereVerifiesWithOpenssl)
{
    const QString doc = QStringLiteral("Акт сверки\r\n");
    QString message;
    ASSERT_EQ(manager.SignBySN(doc, "42", &message), 0);
    // The message travels as Base64 text and is decoded to DER for openssl. -noverify lets openssl
    // accept the self-signed certificate while still checking the signature.
    write("message.p7", *Base64Text::decode(message));
    ASSERT_TRUE(openssl({"-verify", "-noverify", "-binary", "-inform", "DER", "-in",
                         path("message.p7"), "-out", path("content.bin")}));
    // The bytes that were signed are the UTF-16LE form from SignedText::encode, not UTF-8.
    EXPECT_EQ(read("content.bin"), SignedText::encode(doc));
}

TEST_F(InteropTest, MessageSignedByOpensslVerifiesHere)
{
    const QString doc = QStringLiteral("Акт сверки\r\n");
    struct Case
    {
        const char* what;
        QByteArray content;
    };
    const Case cases[] = {
        {"UTF-16LE as the original platform signs", SignedText::encode(doc)},
        {"UTF-8 from other signers", doc.toUtf8()},
    };
    for (const Case& c : cases) {
        QString content, signer, dt;
        // Both encodings must come back as the same text. openssl adds a signing time attribute by
        // default, so dt must be filled, and signer must be the Base64 of the test certificate.
        ASSERT_EQ(manager.CheckSign(opensslSigned(c.content), &dt, &signer, &content), 0) << c.what;
        EXPECT_EQ(content, doc) << c.what;
        EXPECT_EQ(signer, TestPki::base64(cert.get())) << c.what;
        EXPECT_FALSE(dt.isEmpty()) << c.what;
    }
}

TEST_F(InteropTest, ContentOfOtherSignersIsReadInItsOwnEncoding)
{
    struct Case
    {
        const char* what;
        QByteArray content;
        QString text;
    };
    const Case cases[] = {
        {"UTF-8 with a control character", QStringLiteral("Итог\x1b 50").toUtf8(),
         QStringLiteral("Итог\x1b 50")},
        {"Windows-1251 capitals", toWindows1251(QStringLiteral("ПРИВЕТ МИР")),
         QStringLiteral("ПРИВЕТ МИР")},
        {"Windows-1251 two letters", toWindows1251(QStringLiteral("ОК")), QStringLiteral("ОК")},
        {"ASCII with a page break", "Page 1\fPage 2\n", QStringLiteral("Page 1\fPage 2\n")},
        {"real UTF-16LE", SignedText::encode(QStringLiteral("Счёт №7\r\nTotal 5")),
         QStringLiteral("Счёт №7\r\nTotal 5")},
    };
    for (const Case& c : cases) {
        QString content;
        // Null pointers for time and signer show that those outputs are optional.
        ASSERT_EQ(manager.CheckSign(opensslSigned(c.content), nullptr, nullptr, &content), 0)
            << c.what;
        EXPECT_EQ(content, c.text) << c.what;
    }
}

TEST_F(InteropTest, MessageWithoutSigningTimeLeavesTimeEmpty)
{
    // dt starts non-empty, so the test proves that CheckSign clears it when the message has no
    // signing time, which -noattr ensures.
    QString dt = QStringLiteral("stale"), content;
    ASSERT_EQ(manager.CheckSign(opensslSigned("plain", {"-noattr"}), &dt, nullptr, &content), 0);
    EXPECT_TRUE(dt.isEmpty());
    EXPECT_EQ(content, "plain");
}

TEST_F(InteropTest, MessagesThatCannotBeCheckedHere)
{
    struct Case
    {
        const char* what;
        QStringList options;
        int32_t code;
    };
    // The first case lacks -nodetach, so the message carries no content. The second also drops the
    // certificate with -nocerts. Each must fail with its own code.
    const Case cases[] = {
        {"detached: no document to check", {}, int32_t(0x80091007)},
        {"no certificate of the signer", {"-nodetach", "-nocerts"}, int32_t(0x8009100E)},
    };
    write("doc.bin", "content");
    for (const Case& c : cases) {
        ASSERT_TRUE(openssl(QStringList{"-sign", "-binary", "-outform", "DER", "-signer",
                                        path("signer.pem"), "-in", path("doc.bin"), "-out",
                                        path("doc.p7")} +
                            c.options));
        QString content = QStringLiteral("stale"), error;
        EXPECT_EQ(manager.CheckSign(Base64Text::encode(read("doc.p7")), nullptr, nullptr, &content,
                                    nullptr, &error),
                  c.code)
            << c.what;
        // A failed check leaves the content output as it was and puts text starting with the fixed
        // error prefix and a hexadecimal code into error.
        EXPECT_EQ(content, QStringLiteral("stale")) << c.what;
        EXPECT_TRUE(error.startsWith(QStringLiteral("Код ошибки: 0x"))) << c.what;
    }
}

} // namespace

} // namespace kv::crypto::testing
