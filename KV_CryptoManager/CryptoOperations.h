#pragma once

#include "CertificateInfo.h"
#include "CertificateSearch.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

namespace kv::crypto {

/// What a signature check gives back.
struct CheckOutcome
{
    QString document;
    QString certificate;
    QString signingTime;
};

/// The component's operations, shared by the class and the exported functions. Each
/// throws CryptoFailure; guarded() turns that into a result code.
class CryptoOperations
{
public:
    /// The signed message for doc: Base64 text (encoding 0) or DER bytes (encoding 1).
    /// With wantMessage false the certificate is searched but nothing is signed.
    static QByteArray sign(const QString& doc, const SearchCriteria& criteria, int encodingFlag,
                           bool wantMessage = true);
    /// Checks a Base64 message. Each flag must be 0 or 1; the document is only returned
    /// when documentFlag is 1.
    static CheckOutcome check(const QString& signedMessage, int documentFlag, int secondFlag,
                              int thirdFlag);
    /// Mode 0 describes the certificate text, mode 1 the certificate the criteria find.
    static CertificateDescription describe(int mode, const QString& certificateText,
                                           const SearchCriteria& criteria);

    /// Runs operation; returns 0, or the failure's code with its text in errorText.
    /// Nothing escapes: unexpected exceptions become a general failure.
    static int32_t guarded(const std::function<void()>& operation, QString* errorText);
};

} // namespace kv::crypto
