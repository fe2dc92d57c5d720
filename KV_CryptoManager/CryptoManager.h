#pragma once

#include "kv_cryptomanager_export.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace kv {

/// Signs text documents with a certificate of the "My" store and checks signed
/// messages (CMS signed data, content attached, Base64). Every method returns its
/// Result: 0, or an error code whose text goes to the error output. Outputs are written
/// only when supplied (non-null); nothing throws.
class KV_CRYPTOMANAGER_EXPORT CryptoManager : public QObject
{
    Q_OBJECT

public:
    explicit CryptoManager(QObject* parent = nullptr);
    ~CryptoManager() override;

    /// Signs Doc with the certificate whose serial number text is SN in the machine's
    /// store. Without SignedDoc the certificate is still searched, nothing is signed.
    int32_t SignBySN(const QString& Doc, const QString& SN, QString* SignedDoc = nullptr,
                     QString* Error = nullptr);
    /// Checks the Base64 message SDoc and returns its document, the signer's certificate
    /// (Base64) and the signing time (empty when the message has none). A non-zero
    /// SymbolCounter is a handshake challenge and receives the answer (README).
    int32_t CheckSign(const QString& SDoc, QString* DT = nullptr, QString* Cert = nullptr,
                      QString* Doc = nullptr, int32_t* SymbolCounter = nullptr,
                      QString* ErrorInfo = nullptr);
    /// Describes a certificate given as Base64 or PEM text as parallel key and value lists.
    int32_t GetCertInfo(const QString& Certificate, QStringList* KeyArray = nullptr,
                        QStringList* ValArray = nullptr, QString* ErrorInfo = nullptr);

private:
    struct Private;
    std::unique_ptr<Private> const d;
};

} // namespace kv
