#pragma once

#include "CertificateStore.h"

#include <QString>

namespace kv::crypto {

/// What a certificate search looks for.
struct SearchCriteria
{
    /// Non-empty: the certificate with exactly this serial number text.
    QString serialNumber;
    /// Otherwise: a certificate with this extended key usage OID whose subject attributes
    /// CN, O, T and OU equal those of the subject filter.
    QString purposeOid;
    QString subjectFilter;
    /// 0 the current user's store, 1 the machine's.
    int storeFlag = 1;
};

class CertificateSearch
{
public:
    /// The one certificate the criteria select; several candidates go to the selection
    /// dialog. Throws CryptoFailure: InvalidArg for a bad store flag, a no-certificate
    /// failure when nothing (or a cancelled choice) remains.
    static StoreEntry find(const SearchCriteria& criteria);
    /// The candidates in store order, before any choice.
    static std::vector<StoreEntry> candidates(const SearchCriteria& criteria);

    /// The value of one attribute ("CN", "O", "T", "OU") in a distinguished-name text:
    /// after the key at the start or after a comma, up to the next comma not preceded by
    /// a backslash; backslashes dropped. Empty when absent.
    static QString attributeValue(const QString& distinguishedName, const QString& key);
};

} // namespace kv::crypto
