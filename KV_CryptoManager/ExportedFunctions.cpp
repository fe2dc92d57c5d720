// The plain exported functions: parameter checks, code-page conversion and the
// caller's buffers around the shared operations.

#include "KV_CryptoManager.h"

#include "CryptoError.h"
#include "CryptoOperations.h"

#include <Windows1251.h>

#include <cstring>
#include <initializer_list>

using namespace kv::crypto;

namespace {

// A caller's output buffer; size counts the room for the terminating zero.
struct Buffer
{
    char* data;
    int size;
};

/// One output: its bytes (without the terminating zero) and the buffer they go to.
struct Output
{
    QByteArray bytes;
    Buffer buffer;
};

bool fits(const QByteArray& bytes, const Buffer& buffer)
{
    // Strictly smaller, so the zero still fits: 9 bytes need a size of at least 10.
    return bytes.size() < qsizetype(buffer.size);
}

void copyTo(const QByteArray& bytes, const Buffer& buffer)
{
    // The caller must have checked fits first; copyTo itself writes past nothing only under that
    // precondition.
    std::memcpy(buffer.data, bytes.constData(), size_t(bytes.size()));
    buffer.data[bytes.size()] = '\0';
}

/// Writes the error text of code to the error buffer and returns code; a text that does
/// not fit leaves the buffer and turns the result into 0x8007000E.
int reportError(int32_t errorCode, const QString& text, const Buffer& error)
{
    // The text is measured after conversion to Windows-1251, because the converted bytes are what
    // the buffer receives.
    const QByteArray bytes = kv::toWindows1251(text);
    if (!fits(bytes, error))
        return code::OutOfMemory;
    copyTo(bytes, error);
    return errorCode;
}

/// Writes every output, or none when one does not fit.
int deliver(std::initializer_list<Output> outputs, const Buffer& error)
{
    // All outputs are measured in a first pass, so a call never leaves some buffers written and
    // others not.
    for (const Output& output : outputs) {
        // If even the OutOfMemory text does not fit the error buffer, reportError still returns
        // OutOfMemory and leaves the buffer untouched.
        if (!fits(output.bytes, output.buffer))
            return reportError(code::OutOfMemory, errorText(code::OutOfMemory), error);
    }
    for (const Output& output : outputs)
        copyTo(output.bytes, output.buffer);
    // Success writes an empty string to the error buffer; validBuffers has ensured it holds at
    // least the zero.
    copyTo({}, error);
    return code::Ok;
}

bool validStrings(std::initializer_list<const char*> strings)
{
    // Only null pointers are refused here; empty strings are allowed and are checked by the
    // operations.
    for (const char* s : strings) {
        if (!s)
            return false;
    }
    return true;
}

bool validBuffers(std::initializer_list<Buffer> buffers)
{
    for (const Buffer& b : buffers) {
        // A size of zero or less leaves no room even for the terminating zero, so such a buffer is
        // refused.
        if (!b.data || b.size <= 0)
            return false;
    }
    return true;
}

/// Refuses bad parameters with code, writing its text when the error buffer is usable.
int refuse(int32_t errorCode, const Buffer& error)
{
    // With an unusable error buffer the code comes back without any text.
    if (!error.data || error.size <= 0)
        return errorCode;
    return reportError(errorCode, errorText(errorCode), error);
}

QString text(const char* s)
{
    // Caller strings are Windows-1251 and are converted to Unicode before any operation uses them.
    return kv::fromWindows1251(QByteArray(s));
}

SearchCriteria criteriaOf(const char* serialNumber, const char* purposeOid,
                          const char* subjectFilter, int storeFlag)
{
    return SearchCriteria{text(serialNumber), text(purposeOid), text(subjectFilter), storeFlag};
}

/// Runs one operation on the caller's thread with every exception kept inside.
template <typename Operation> int run(Operation operation, const Buffer& error)
{
    // The initial value is never returned: guarded reports success only after the operation ran
    // and assigned result.
    int result = code::Fail;
    QString failure;
    const int32_t status = CryptoOperations::guarded([&] { result = operation(); }, &failure);
    // Failures thrown inside the operation are written here; a code returned normally by deliver,
    // such as OutOfMemory, passes through as the result.
    if (status != code::Ok)
        return reportError(status, failure, error);
    return result;
}

/// The last line of defence at the C boundary: even a failure to build an error text
/// (memory exhausted) comes back as a code.
template <typename Body> int noThrow(Body body)
{
    try {
        // Catches what escapes run and refuse, for example an allocation failure while converting
        // or building an error text.
        return body();
    } catch (...) {
        return code::Fail;
    }
}

} // namespace

extern "C" {

KV_CRYPTO_API int DPPutSignature(const char* document, const char* serialNumber,
                                 const char* purposeOid, const char* subjectFilter, int storeFlag,
                                 int encodingFlag, char* signedMessage, int signedMessageSize,
                                 char* errorText, int errorTextSize)
{
    return noThrow([&] {
        const Buffer error{errorText, errorTextSize};
        const Buffer message{signedMessage, signedMessageSize};
        // An empty document is refused with InvalidArg, while the other two functions refuse bad
        // parameters with InvalidParameter.
        if (!validStrings({document, serialNumber, purposeOid, subjectFilter}) ||
            !validBuffers({message, error}) || document[0] == '\0')
            return refuse(code::InvalidArg, error);
        return run(
            [&] {
                const QByteArray signedBytes = CryptoOperations::sign(
                    text(document), criteriaOf(serialNumber, purposeOid, subjectFilter, storeFlag),
                    encodingFlag);
                // The signed bytes are copied without code-page conversion, as Base64 text or as
                // DER bytes depending on encodingFlag.
                return deliver({{signedBytes, message}}, error);
            },
            error);
    });
}

KV_CRYPTO_API int DPCheckSignature(const char* signedMessage, int documentFlag, int secondFlag,
                                   const char* reserved, int thirdFlag, char* signingTime,
                                   int signingTimeSize, char* certificate, int certificateSize,
                                   char* document, int documentSize, char* errorText,
                                   int errorTextSize)
{
    return noThrow([&] {
        const Buffer error{errorText, errorTextSize};
        const Buffer time{signingTime, signingTimeSize};
        const Buffer cert{certificate, certificateSize};
        const Buffer doc{document, documentSize};
        // The reserved string must not be null but is not otherwise used; all three output buffers
        // are required even when document flag 0 leaves the document empty.
        if (!validStrings({signedMessage, reserved}) || !validBuffers({time, cert, doc, error}))
            return refuse(code::InvalidParameter, error);
        return run(
            [&] {
                const CheckOutcome outcome = CryptoOperations::check(
                    text(signedMessage), documentFlag, secondFlag, thirdFlag);
                // Time, certificate and document are delivered together: if any one is too long,
                // none is written and the result is OutOfMemory.
                return deliver({{kv::toWindows1251(outcome.signingTime), time},
                                {kv::toWindows1251(outcome.certificate), cert},
                                {kv::toWindows1251(outcome.document), doc}},
                               error);
            },
            error);
    });
}

KV_CRYPTO_API int DPSearchCertificate(int mode, const char* certificate, const char* serialNumber,
                                      const char* purposeOid, const char* subjectFilter,
                                      int storeFlag, char* keys, int keysSize, char* values,
                                      int valuesSize, char* errorText, int errorTextSize)
{
    return noThrow([&] {
        const Buffer error{errorText, errorTextSize};
        const Buffer keyBuffer{keys, keysSize};
        const Buffer valueBuffer{values, valuesSize};
        // The certificate text is required even in mode 1, where the search criteria are used
        // instead; a mode other than 0 or 1 fails in describe with InvalidArg.
        if (!validStrings({certificate, serialNumber, purposeOid, subjectFilter}) ||
            !validBuffers({keyBuffer, valueBuffer, error}))
            return refuse(code::InvalidParameter, error);
        return run(
            [&] {
                const CertificateDescription description = CryptoOperations::describe(
                    mode, text(certificate),
                    criteriaOf(serialNumber, purposeOid, subjectFilter, storeFlag));
                const QString tab = QStringLiteral("\t");
                // Keys and values are joined with tabs in matching order, for example keys "A\tB"
                // with values "1\t2".
                return deliver({{kv::toWindows1251(description.keys.join(tab)), keyBuffer},
                                {kv::toWindows1251(description.values.join(tab)), valueBuffer}},
                               error);
            },
            error);
    });
}

} // extern "C"
