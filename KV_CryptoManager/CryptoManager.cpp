/*
 * Implements the class interface on top of CryptoOperations. Each method fills in search criteria
 * or flags and runs the operation inside guarded(), so any failure becomes a code and an error
 * text. Results are copied only into outputs the caller supplied. Two ProgId registrations let the
 * object factory create the class by name.
 */
#include "CryptoManager.h"

#include "CryptoOperations.h"
#include "CryptoSettings.h"
#include "SymbolCounter.h"

#include <ObjectFactory.h>

namespace kv {

using namespace kv::crypto;

namespace {

// The versioned and version-independent names both register a factory that makes a new
// CryptoManager.
const ProgIdRegistration versioned{QStringLiteral("KV_CryptoManager.CryptoManager.1"),
                                   [] { return std::make_shared<CryptoManager>(); }};
const ProgIdRegistration independent{QStringLiteral("KV_CryptoManager.CryptoManager"),
                                     [] { return std::make_shared<CryptoManager>(); }};

/// The class searches the machine's store.
constexpr int MachineStore = 1;

} // namespace

struct CryptoManager::Private
{};

CryptoManager::CryptoManager(QObject* parent)
    : QObject(parent)
    , d(new Private)
{}

CryptoManager::~CryptoManager() = default;

int32_t CryptoManager::SignBySN(const QString& Doc, const QString& SN, QString* SignedDoc,
                                QString* Error)
{
    return CryptoOperations::guarded(
        [&] {
            SearchCriteria criteria;
            criteria.serialNumber = SN;
            // SignBySN always searches the machine's store; the purpose and subject filters stay
            // empty.
            criteria.storeFlag = MachineStore;
            const QByteArray message =
                CryptoOperations::sign(Doc, criteria, 0, SignedDoc != nullptr);
            if (SignedDoc)
                *SignedDoc = QString::fromLatin1(message);
        },
        Error);
}

int32_t CryptoManager::CheckSign(const QString& SDoc, QString* DT, QString* Cert, QString* Doc,
                                 int32_t* SymbolCounter, QString* ErrorInfo)
{
    return CryptoOperations::guarded(
        [&] {
            // Document flag 1 asks for the document text; the two other flags are fixed at 0.
            const CheckOutcome outcome = CryptoOperations::check(SDoc, 1, 0, 0);
            if (Doc)
                *Doc = outcome.document;
            if (Cert)
                *Cert = outcome.certificate;
            if (DT)
                *DT = outcome.signingTime;
            // The challenge is answered only after the check succeeded. A zero value or a failed
            // check leaves SymbolCounter as it was.
            if (SymbolCounter && *SymbolCounter != 0)
                *SymbolCounter =
                    SymbolCounter::respond(CryptoSettings::handshakeKey(), *SymbolCounter, SDoc);
        },
        ErrorInfo);
}

int32_t CryptoManager::GetCertInfo(const QString& Certificate, QStringList* KeyArray,
                                   QStringList* ValArray, QString* ErrorInfo)
{
    return CryptoOperations::guarded(
        [&] {
            const CertificateDescription description =
                CryptoOperations::describe(0, Certificate, {});
            if (KeyArray)
                *KeyArray = description.keys;
            if (ValArray)
                *ValArray = description.values;
        },
        ErrorInfo);
}

} // namespace kv
