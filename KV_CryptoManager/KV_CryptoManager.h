/* Plain functions of the signing component for callers that do not use the C++ class.
 *
 * Strings are zero-terminated in the Windows-1251 code page; every output is a buffer
 * of the caller with its size in bytes. Each function returns 0 on success or an
 * error code, with the error text in the error buffer (an empty string on success).
 * A null pointer or a size of 0 or less is refused with 0x80070057 (DPPutSignature) or
 * 87 (the others). An output that does not fit with its terminating zero makes the
 * function return 0x8007000E and write no output; nothing is ever written past a
 * buffer's size. Store flag: 0 the current user's store, 1 the machine's.
 */
#ifndef KV_CRYPTOMANAGER_H
#define KV_CRYPTOMANAGER_H

#if defined(_WIN32)
#define KV_CRYPTO_API __declspec(dllexport)
#else
#define KV_CRYPTO_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Signs document with the certificate of the given serial number, or (serial number
 * empty) the one with the purpose OID and the subject's CN, O, T and OU of
 * subjectFilter. Encoding 0 writes Base64 text; encoding 1 writes the DER bytes as they
 * are, followed by a zero (their length is in the DER header). */
KV_CRYPTO_API int DPPutSignature(const char* document, const char* serialNumber,
                                 const char* purposeOid, const char* subjectFilter, int storeFlag,
                                 int encodingFlag, char* signedMessage, int signedMessageSize,
                                 char* errorText, int errorTextSize);

/* Checks a Base64 signed message and writes the signing time, the signer's certificate
 * (Base64) and, when documentFlag is 1, the document. Flags are 0 or 1; reserved is
 * not used. */
KV_CRYPTO_API int DPCheckSignature(const char* signedMessage, int documentFlag, int secondFlag,
                                   const char* reserved, int thirdFlag, char* signingTime,
                                   int signingTimeSize, char* certificate, int certificateSize,
                                   char* document, int documentSize, char* errorText,
                                   int errorTextSize);

/* Describes a certificate: mode 0 the certificate text (Base64 or PEM), mode 1 the
 * certificate found by the search criteria as in DPPutSignature. Keys and values are
 * each joined by tab characters. */
KV_CRYPTO_API int DPSearchCertificate(int mode, const char* certificate, const char* serialNumber,
                                      const char* purposeOid, const char* subjectFilter,
                                      int storeFlag, char* keys, int keysSize, char* values,
                                      int valuesSize, char* errorText, int errorTextSize);

#ifdef __cplusplus
}
#endif

#endif
