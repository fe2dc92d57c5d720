/*
 * Implements the shared sign, check and describe operations. Each one validates its flags, then
 * finds the certificate or decodes the Base64 input, and calls the signed-message and
 * text-encoding helpers. Failures are thrown as CryptoFailure, and guarded() turns them into
 * codes.
 */
#include "CryptoOperations.h"

#include "Base64Text.h"
#include "CryptoError.h"
#include "SignedMessage.h"
#include "SignedText.h"

#include <new>

namespace kv::crypto {

namespace {

void requireFlag(int flag)
{
    if (flag != 0 && flag != 1)
        throw CryptoFailure(code::InvalidArg);
}

} // namespace

QByteArray CryptoOperations::sign(const QString& doc, const SearchCriteria& criteria,
                                  int encodingFlag, bool wantMessage)
{
    // The flag is checked before the search, so a bad encoding fails at once with InvalidArg.
    requireFlag(encodingFlag);
    const StoreEntry entry = CertificateSearch::find(criteria);
    if (!wantMessage)
        return {};
    const QByteArray der = SignedMessage::sign(entry, SignedText::encode(doc));
    // Encoding 0 returns the Base64 text as bytes; encoding 1 returns the DER message unchanged.
    return encodingFlag == 0 ? Base64Text::encode(der).toLatin1() : der;
}

CheckOutcome CryptoOperations::check(const QString& signedMessage, int documentFlag, int secondFlag,
                                     int thirdFlag)
{
    requireFlag(documentFlag);
    requireFlag(secondFlag);
    requireFlag(thirdFlag);
    const auto der = Base64Text::decode(signedMessage);
    // Text that is not valid Base64 is reported as AsnBadTag, which errorText describes as data
    // that is not signed.
    if (!der)
        throw CryptoFailure(code::AsnBadTag);
    const VerifiedMessage message = SignedMessage::verify(*der);
    CheckOutcome outcome;
    // With document flag 0 the document is left empty, but the signature is still verified.
    if (documentFlag == 1)
        outcome.document = SignedText::decode(message.content);
    outcome.certificate = message.signer.toBase64();
    outcome.signingTime = CertificateInfo::dateTimeText(message.signingTime);
    return outcome;
}

CertificateDescription CryptoOperations::describe(int mode, const QString& certificateText,
                                                  const SearchCriteria& criteria)
{
    requireFlag(mode);
    if (mode == 0)
        return CertificateInfo::describe(Certificate::fromText(certificateText), false);
    const StoreEntry entry = CertificateSearch::find(criteria);
    // Only mode 1 reports whether a private key is present, which loads and checks the key of the
    // entry found.
    return CertificateInfo::describe(entry.certificate, entry.hasPrivateKey());
}

int32_t CryptoOperations::guarded(const std::function<void()>& operation, QString* errorText)
{
    // Writes the failure's text only when an output was given, and returns the failure's own code.
    auto fail = [errorText](const CryptoFailure& failure) {
        if (errorText)
            *errorText = failureText(failure);
        return failure.code();
    };
    try {
        operation();
    } catch (const CryptoFailure& failure) {
        return fail(failure);
    } catch (const std::bad_alloc&) {
        return fail(CryptoFailure(code::OutOfMemory));
    } catch (...) {
        return fail(CryptoFailure(code::Fail));
    }
    if (errorText)
        *errorText = QString();
    return code::Ok;
}

} // namespace kv::crypto
