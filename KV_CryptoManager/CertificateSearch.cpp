/*
 * Finds certificates in one of two stores chosen by the store flag. The match is either by exact
 * serial-number text, or by extended key usage together with four subject attributes parsed from a
 * filter text. candidates walks the store folder's entries in order. find returns a lone candidate
 * directly; with several, it asks the selection dialog. It throws when there is no candidate or no
 * choice.
 */
#include "CertificateSearch.h"

#include "CertificateSelectionDialog.h"
#include "CryptoError.h"
#include "CryptoSettings.h"

#include <openssl/obj_mac.h>

#include <array>

namespace kv::crypto {

namespace {

struct SubjectKey
{
    const char* key;
    int nid;
};

// These are the attributes compared by subjectMatches. An attribute absent from the filter must
// also be absent, and so empty, in the certificate.
constexpr std::array subjectKeys{SubjectKey{"CN", NID_commonName},
                                 SubjectKey{"O", NID_organizationName}, SubjectKey{"T", NID_title},
                                 SubjectKey{"OU", NID_organizationalUnitName}};

/// Where "KEY=" begins an attribute: at the start or after a comma and blanks. A match
/// inside another name ("ST=" for "T=") or inside a value does not count.
int attributeStart(const QString& text, const QString& keyWithEquals)
{
    for (int from = 0;;) {
        const int at = text.indexOf(keyWithEquals, from);
        if (at < 0)
            return -1;
        // Skips blanks back from the hit; the hit counts only at the very start or after an
        // unescaped comma. For example, in "ST=Moscow, T=Dr" the first hit of "T=" sits after S,
        // and only the second counts.
        int before = at - 1;
        while (before >= 0 && text.at(before) == QLatin1Char(' '))
            --before;
        if (before < 0 || (text.at(before) == QLatin1Char(',') &&
                           (before == 0 || text.at(before - 1) != QLatin1Char('\\'))))
            return at;
        // Resumes one past this hit, so the search moves forward and ends.
        from = at + 1;
    }
}

bool hasUsage(const Certificate& certificate, const QString& oid)
{
    return certificate.extendedKeyUsages().contains(oid);
}

bool subjectMatches(const Certificate& certificate, const QString& filter)
{
    for (const SubjectKey& key : subjectKeys) {
        const QString wanted =
            CertificateSearch::attributeValue(filter, QString::fromLatin1(key.key));
        if (certificate.subjectAttribute(key.nid) != wanted)
            return false;
    }
    return true;
}

} // namespace

QString CertificateSearch::attributeValue(const QString& distinguishedName, const QString& key)
{
    const QString keyWithEquals = key + QLatin1Char('=');
    const int start = attributeStart(distinguishedName, keyWithEquals);
    if (start < 0)
        return {};
    QString value;
    // Reads up to the next unescaped comma, and spaces before that comma stay in the value. For
    // example, key O in "O=A\, B, C=RU" gives "A, B".
    for (int i = start + keyWithEquals.size(); i < distinguishedName.size(); ++i) {
        const QChar c = distinguishedName.at(i);
        if (c == QLatin1Char('\\')) {
            // The escaped character is kept, whatever it is.
            if (++i < distinguishedName.size())
                value += distinguishedName.at(i);
            continue;
        }
        if (c == QLatin1Char(','))
            break;
        value += c;
    }
    return value;
}

std::vector<StoreEntry> CertificateSearch::candidates(const SearchCriteria& criteria)
{
    // Flags other than 0 and 1 are rejected before any store is read.
    if (criteria.storeFlag != 0 && criteria.storeFlag != 1)
        throw CryptoFailure(code::InvalidArg);
    std::vector<StoreEntry> found;
    for (StoreEntry& entry :
         CertificateStore::entries(CryptoSettings::storeFolder(criteria.storeFlag))) {
        // A serial number overrides the other criteria. The first entry whose serial text matches
        // is returned alone, and with no match the result is empty.
        if (!criteria.serialNumber.isEmpty()) {
            if (entry.certificate.serialNumber() == criteria.serialNumber)
                return {std::move(entry)};
            continue;
        }
        if (hasUsage(entry.certificate, criteria.purposeOid) &&
            subjectMatches(entry.certificate, criteria.subjectFilter))
            found.push_back(std::move(entry));
    }
    return found;
}

StoreEntry CertificateSearch::find(const SearchCriteria& criteria)
{
    std::vector<StoreEntry> found = candidates(criteria);
    if (found.size() == 1)
        return std::move(found.front());
    // An empty list skips the dialog, so no candidates, a cancelled choice and an unavailable
    // dialog all end in the same failure.
    const int chosen = found.empty() ? -1 : CertificateSelectionDialog::choose(found);
    if (chosen < 0)
        throw CryptoFailure(code::Fail, true);
    return std::move(found[size_t(chosen)]);
}

} // namespace kv::crypto
