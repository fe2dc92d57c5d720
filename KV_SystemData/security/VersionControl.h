#pragma once

#include "TVersionInfo.h"
#include "kv_systemdata_export.h"

#include <Variant.h>

#include <QObject>

#include <cstdint>

namespace kv {

/// Reads which program version the database expects (ProgID "KV_SystemData.VersionControl").
class KV_SYSTEMDATA_EXPORT VersionControl : public QObject
{
    Q_OBJECT

public:
    explicit VersionControl(QObject* parent = nullptr);
    ~VersionControl() override;

    /// A Variant holding the TVersionInfo of the active row; vVersion is the running
    /// program's version number. Raises the text of ErrorMessageCurrentVersionNotFound
    /// when no row is active. The upgrade text comes from the row with the lowest Major,
    /// then lowest Minor, then highest Revision among the rows that have one.
    Variant GetLastVersionInfo(const Variant& vVersion) const;

    /// Major x 1000000 + Minor x 1000 + Revision of an object with those members (Qt
    /// properties), such as the program object.
    static std::int32_t VersionNumber(const QObject& versioned);
};

} // namespace kv
