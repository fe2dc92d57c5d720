/*
 * Reads the folder store. Each certificate file is parsed as PEM, DER or password-less PKCS #12.
 * StoreEntry::loadKey then looks for the matching private key in the same file or in a ".key" file
 * next to it. Parsed certificates and keys are kept in two process-wide FileCache instances keyed
 * by path. A cached value is reused only while the file's device, inode, size, modification time
 * and status-change time all match. Each parse ends by clearing the OpenSSL error queue, so failed
 * attempts leave nothing behind for later error reports.
 */
#include "CertificateStore.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <mutex>

#include <sys/stat.h>

namespace kv::crypto {

namespace {

// Store files are small; anything larger is not a certificate file.
constexpr qint64 MaxFileSize = 1 << 20;

bool isPkcs12(const QString& file)
{
    // The suffix is compared in lower case, so "CERT.PFX" also counts as PKCS #12.
    const QString suffix = QFileInfo(file).suffix().toLower();
    return suffix == QLatin1String("p12") || suffix == QLatin1String("pfx");
}

QByteArray readSmallFile(const QString& path)
{
    QFile file(path);
    // QFile::size works before open, so an oversized file is refused without being read; a missing
    // or unreadable file gives an empty array, which every parser below treats as no content.
    if (file.size() > MaxFileSize || !file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

struct Pkcs12Content
{
    X509Ptr cert;
    KeyPtr key;
};

Pkcs12Content readPkcs12(const QByteArray& bytes)
{
    Pkcs12Content content;
    BioPtr in = readBio(bytes);
    // Empty input or input that is not DER PKCS #12 yields null here, and the content is returned
    // with both pointers empty.
    PKCS12* p12 = d2i_PKCS12_bio(in.get(), nullptr);
    if (!p12)
        return content;
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    // A password-less PKCS #12 file may be protected with an empty password or with none at all,
    // and OpenSSL treats the two differently, so both are tried in turn.
    if (PKCS12_parse(p12, "", &key, &cert, nullptr) ||
        PKCS12_parse(p12, nullptr, &key, &cert, nullptr)) {
        content.cert.reset(cert);
        content.key.reset(key);
    }
    PKCS12_free(p12);
    return content;
}

X509Ptr readCertificate(const QByteArray& bytes)
{
    BioPtr in = readBio(bytes);
    // PEM is tried first; when that fails, the same bytes are parsed as DER.
    X509Ptr cert(PEM_read_bio_X509(in.get(), nullptr, noPassphrase, nullptr));
    if (cert)
        return cert;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    return X509Ptr(d2i_X509(nullptr, &p, long(bytes.size())));
}

KeyPtr readPemKey(const QByteArray& bytes)
{
    // The marker matches every PEM private-key header, plain or RSA, so certificate-only PEM files
    // are not handed to the key parser.
    if (!bytes.contains("PRIVATE KEY-----"))
        return nullptr;
    BioPtr in = readBio(bytes);
    return KeyPtr(PEM_read_bio_PrivateKey(in.get(), nullptr, noPassphrase, nullptr));
}

QString siblingKeyFile(const QString& file)
{
    const QFileInfo info(file);
    // completeBaseName drops only the last suffix, so "a.b.crt" pairs with "a.b.key" in the same
    // folder.
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".key"));
}

bool isCertificateFile(const QFileInfo& info)
{
    static const QStringList suffixes{QStringLiteral("pem"), QStringLiteral("crt"),
                                      QStringLiteral("cer"), QStringLiteral("p12"),
                                      QStringLiteral("pfx")};
    return info.isFile() && suffixes.contains(info.suffix().toLower());
}

/// What a file held when it was last read, valid while the file stays the same one with
/// the same size and times.
/// Reading an RSA key takes longer than signing with it, so keys and certificates are
/// read once per change of their file.
template <typename Value> class FileCache
{
public:
    template <typename Read> Value get(const QString& path, Read read)
    {
        // The stamp is taken before the lock and before reading. A file that changes during the
        // read is then stored under the older stamp and is read again on the next call.
        const Stamp stamp = stampOf(path);
        {
            const std::lock_guard guard(m_lock);
            const auto found = m_entries.constFind(path);
            if (found != m_entries.constEnd() && found->stamp == stamp)
                return found->value;
        }
        // The lock is not held while reading, so two threads missing at once may both read the
        // file; the later insert replaces the earlier one.
        Value value = read();
        const std::lock_guard guard(m_lock);
        m_entries.insert(path, Entry{stamp, value});
        return value;
    }

private:
    struct Stamp
    {
        dev_t device = 0;
        ino_t inode = 0;
        // Size -1 marks the default stamp, which stampOf also returns when stat fails. A missing
        // file is therefore cached with that stamp until it appears.
        off_t size = -1;
        long long modified = 0;
        long long changed = 0;
        bool operator==(const Stamp&) const = default;
    };

    static Stamp stampOf(const QString& path)
    {
        struct stat st = {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return {};
        // Times are folded into nanoseconds so that a rewrite within the same second still changes
        // the stamp.
        return Stamp{st.st_dev, st.st_ino, st.st_size,
                     st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec,
                     st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec};
    }
    struct Entry
    {
        Stamp stamp;
        Value value;
    };
    std::mutex m_lock;
    QHash<QString, Entry> m_entries;
};

using SharedKey = std::shared_ptr<EVP_PKEY>;

SharedKey shared(KeyPtr key)
{
    // Moves ownership into a shared pointer freed with EVP_PKEY_free, so the cache and the callers
    // can share one parsed key.
    return SharedKey(key.release(), EVP_PKEY_free);
}

/// The key a file holds, null when none (or only a protected one).
SharedKey keyOfFile(const QString& path, bool pkcs12)
{
    static FileCache<SharedKey> cache;
    return cache.get(path, [&] {
        const QByteArray bytes = readSmallFile(path);
        // The PKCS #12 flag picks the parser for the whole file; a PEM path only yields a key when
        // it contains a private-key block.
        SharedKey key = shared(pkcs12 ? std::move(readPkcs12(bytes).key) : readPemKey(bytes));
        ERR_clear_error();
        return key;
    });
}

Certificate certificateOfFile(const QString& path)
{
    static FileCache<Certificate> cache;
    return cache.get(path, [&] {
        const QByteArray bytes = readSmallFile(path);
        X509Ptr cert = isPkcs12(path) ? std::move(readPkcs12(bytes).cert) : readCertificate(bytes);
        ERR_clear_error();
        return Certificate(cert.get());
    });
}

} // namespace

KeyPtr StoreEntry::loadKey() const
{
    // The first lookup reads the entry's own file; only a PEM file falls back to its ".key"
    // sibling.
    SharedKey key = keyOfFile(file, isPkcs12(file));
    if (!key && !isPkcs12(file))
        key = keyOfFile(siblingKeyFile(file), false);
    // A key that exists but does not match the certificate's public key is treated the same as no
    // key.
    if (!key || X509_check_private_key(certificate.get(), key.get()) != 1) {
        ERR_clear_error();
        return nullptr;
    }
    // The extra reference belongs to the returned pointer, so the cached shared key keeps its own
    // reference.
    EVP_PKEY_up_ref(key.get());
    return KeyPtr(key.get());
}

bool StoreEntry::hasPrivateKey() const
{
    // Loads and checks the key on every call; repeated calls are cheap only because of the key
    // cache.
    return loadKey() != nullptr;
}

std::vector<StoreEntry> CertificateStore::entries(const QString& folder)
{
    std::vector<StoreEntry> result;
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return result;
    // Only readable regular files are listed, sorted by name, which gives the store its file-name
    // order.
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& info : files) {
        if (!isCertificateFile(info))
            continue;
        const QString path = info.absoluteFilePath();
        Certificate certificate = certificateOfFile(path);
        // Files whose bytes do not parse to a certificate are skipped silently.
        if (!certificate.isNull())
            result.push_back(StoreEntry{std::move(certificate), path});
    }
    ERR_clear_error();
    return result;
}

} // namespace kv::crypto
