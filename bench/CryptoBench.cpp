// Sign and verify of a 1 KB document through CryptoManager beside the same work done with
// OpenSSL's CMS calls directly: sign with the signing time, Base64 out and back in,
// verify, and take the document, the signer's certificate and the signing time. The
// direct side keeps its certificate and key loaded; CryptoManager finds them in its
// store (a folder with one RSA 2048 certificate) on every call. Prints the ratio.

#include "MedianReporter.h"

#include <CryptoManager.h>
#include <UserSettings.h>

#include <benchmark/benchmark.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <string>

namespace {

// Setup shared by both benchmarks: a self-signed RSA 2048 certificate with its key, a store folder
// holding both, settings that point CryptoManager at that store, and the document as text and as
// bytes.
struct Fixture
{
    // The temporary folder is removed with the fixture, and the store and settings go with it.
    QTemporaryDir dir;
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    QString document;
    QByteArray documentBytes;

    Fixture()
    {
        key = EVP_RSA_gen(2048);
        cert = X509_new();
        // Version numbers are zero-based, so 2 makes an X.509 v3 certificate.
        X509_set_version(cert, 2);
        // This serial is the one throughCryptoManager asks for as "1B".
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 0x1B);
        X509_gmtime_adj(X509_getm_notBefore(cert), 0);
        // Valid from now for 86400 seconds, one day, which is enough for a run.
        X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("Bench"), -1, -1, 0);
        // The issuer is the subject itself, and the certificate is signed with its own key, so it
        // is self-signed.
        X509_set_issuer_name(cert, name);
        X509_set_pubkey(cert, key);
        X509_sign(cert, key, EVP_sha256());

        const QString store = dir.filePath("store");
        QDir().mkpath(store);
        // The certificate and its unencrypted private key go into one PEM file in the store.
        BIO* out = BIO_new_file(qPrintable(store + "/bench.pem"), "w");
        PEM_write_bio_X509(out, cert);
        PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
        BIO_free(out);
        // The settings folder is set before the save, so the store location is written into the
        // temporary folder.
        kv::UserSettings::setFolder(dir.filePath("settings"));
        kv::UserSettings::save("KV_CryptoManager", "Stores", "LocalMachine", store);

        // Numbered sentences are appended until there are at least 512 characters, then the text
        // is cut to exactly 512.
        for (int i = 0; document.size() < 512; ++i)
            document += QStringLiteral("Строка %1 документа. ").arg(i);
        document.truncate(512);
        // 512 wide characters: 1 KB signed.
        documentBytes =
            QByteArray(reinterpret_cast<const char*>(document.utf16()), document.size() * 2);
    }
};

// Built once on first use and shared, so the RSA key is generated before any timed loop starts.
Fixture& fixture()
{
    static Fixture f;
    return f;
}

void throughCryptoManager(benchmark::State& state)
{
    Fixture& f = fixture();
    // One manager serves every iteration; it still looks the certificate up in its store on each
    // call.
    kv::CryptoManager manager;
    for (auto _ : state) {
        QString message, dt, certificate, doc;
        // A non-zero return from either call, or a document that does not come back unchanged,
        // ends the benchmark with an error and no time, which main reports.
        if (manager.SignBySN(f.document, "1B", &message) != 0 ||
            manager.CheckSign(message, &dt, &certificate, &doc) != 0 || doc != f.document) {
            state.SkipWithError("CryptoManager failed");
            break;
        }
        benchmark::DoNotOptimize(dt);
    }
}

QByteArray base64(const QByteArray& bytes)
{
    // Four characters for every started 3-byte group, plus room for the terminating NUL that
    // EVP_EncodeBlock writes; 1024 bytes need 4 * 342 + 1 = 1369. The result is then cut to the
    // returned length.
    QByteArray out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.constData()),
                                  int(bytes.size()));
    out.truncate(n);
    return out;
}

QByteArray unbase64(const QByteArray& text)
{
    // EVP_DecodeBlock yields 3 bytes for each 4-character group and counts padding as zero bytes,
    // so one byte is taken off for each '='; "QQ==" decodes to 3 bytes, less 2, leaving 1.
    QByteArray out(3 * (text.size() / 4) + 3, '\0');
    int n =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(text.constData()), int(text.size()));
    if (text.endsWith("=="))
        n -= 2;
    else if (text.endsWith('='))
        n -= 1;
    out.truncate(n);
    return out;
}

QByteArray der(CMS_ContentInfo* cms)
{
    unsigned char* data = nullptr;
    // With a null pointer, i2d allocates the buffer itself; it is copied into the QByteArray and
    // then freed.
    const int n = i2d_CMS_ContentInfo(cms, &data);
    QByteArray bytes(reinterpret_cast<const char*>(data), n);
    OPENSSL_free(data);
    return bytes;
}

void directCms(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        BIO* in = BIO_new_mem_buf(f.documentBytes.constData(), int(f.documentBytes.size()));
        CMS_ContentInfo* signedCms =
            CMS_sign(f.cert, f.key, nullptr, in, CMS_BINARY | CMS_NOSMIMECAP);
        const QByteArray message = base64(der(signedCms));
        CMS_ContentInfo_free(signedCms);
        BIO_free(in);

        const QByteArray bytes = unbase64(message);
        const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.constData());
        // d2i moves p past the parsed data, so a local pointer is used and bytes stays intact.
        CMS_ContentInfo* cms = d2i_CMS_ContentInfo(nullptr, &p, long(bytes.size()));
        BIO* out = BIO_new(BIO_s_mem());
        const int ok =
            CMS_verify(cms, nullptr, nullptr, nullptr, out, CMS_NO_SIGNER_CERT_VERIFY | CMS_BINARY);
        char* content = nullptr;
        const long size = BIO_get_mem_data(out, &content);
        // The first signer is taken; CMS_sign above adds only one.
        CMS_SignerInfo* signer = sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(cms), 0);
        X509* signerCert = nullptr;
        CMS_SignerInfo_get0_algs(signer, nullptr, &signerCert, nullptr, nullptr);
        unsigned char* certDer = nullptr;
        const int certSize = i2d_X509(signerCert, &certDer);
        const QByteArray certificate =
            base64(QByteArray(reinterpret_cast<const char*>(certDer), certSize));
        OPENSSL_free(certDer);
        // Passing -1 starts the search from the first attribute.
        const int at = CMS_signed_get_attr_by_NID(signer, NID_pkcs9_signingTime, -1);
        const ASN1_TYPE* time = X509_ATTRIBUTE_get0_type(CMS_signed_get_attr(signer, at), 0);
        struct tm parts = {};
        ASN1_TIME_to_tm(reinterpret_cast<const ASN1_TIME*>(time->value.asn1_string), &parts);
        const QString doc =
            QString::fromUtf16(reinterpret_cast<const char16_t*>(content), qsizetype(size / 2));
        BIO_free(out);
        CMS_ContentInfo_free(cms);
        // doc was copied out of the BIO before it was freed, so comparing after the frees is
        // valid, and both paths release everything.
        if (ok != 1 || doc != f.document) {
            state.SkipWithError("CMS failed");
            break;
        }
        benchmark::DoNotOptimize(certificate);
        benchmark::DoNotOptimize(parts);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Registration order fixes run order: the direct side is measured first.
    benchmark::RegisterBenchmark("Crypto/SignVerify1KB/OpenSslCms", directCms)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Crypto/SignVerify1KB/CryptoManager", throughCryptoManager)
        ->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    // The reporter keeps a median time for each benchmark name, which is read back below for the
    // ratio.
    kv::bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto direct = reporter.median("Crypto/SignVerify1KB/OpenSslCms");
    const auto manager = reporter.median("Crypto/SignVerify1KB/CryptoManager");
    // A side that failed has no time: a ratio against nothing would read as a result.
    if (direct.cpu <= 0 || manager.cpu <= 0) {
        // The side named is CryptoManager if its time is missing, otherwise the direct side.
        std::fprintf(stderr, "kv_bench_crypto: %s failed, no ratio\n",
                     manager.cpu <= 0 ? "CryptoManager" : "OpenSSL CMS");
        return 1;
    }
    // A ratio above 1 means CryptoManager takes longer than the direct calls.
    std::printf("CryptoManager / OpenSSL CMS: %.2fx processor time, %.2fx wall-clock time\n",
                manager.cpu / direct.cpu, manager.real / direct.real);
    return 0;
}
