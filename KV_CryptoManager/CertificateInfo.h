#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace kv::crypto {

class Certificate;

/// The extended key usages of a certificate as two texts joined by ", ": the OIDs, and
/// their names (known purposes by name, each once; the first unknown one by its OID).
struct UsageTexts
{
    QString oids;
    QString names;
};

/// The description of a certificate as parallel lists of keys and values.
struct CertificateDescription
{
    QStringList keys;
    QStringList values;
};

class CertificateInfo
{
public:
    static UsageTexts usageTexts(const Certificate& certificate);
    static CertificateDescription describe(const Certificate& certificate, bool hasPrivateKey);
    /// Date and time as the component writes them: "13.12.2026 4:08:36".
    static QString dateTimeText(const QDateTime& dateTime);
    /// Whether the certificate chains to a trusted root and is within its validity.
    static bool isValid(const Certificate& certificate);
};

} // namespace kv::crypto
