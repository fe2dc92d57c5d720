#pragma once

#include <MetaDataRecords.h>

#include <QString>

namespace kv {

/// What the runtime core's registry and error reporting read from the metadata store
/// (ProgID "KV_SystemData.MetaData"). Every member raises the store's not-found error.
class IMetaData
{
public:
    virtual ~IMetaData() = default;

    /// Attribute sAttribName of the item named sSettingName under /MetaStorage/Settings/
    /// sSectionName; "" when the item lacks the attribute.
    virtual QString GetSetting(const QString& sSettingName,
                               const QString& sSectionName = QStringLiteral("Setting"),
                               const QString& sAttribName = QStringLiteral("Value")) = 0;
    /// The localised text of a key.
    virtual QString GetString(const QString& sStringName) = 0;
    virtual TClassView GetClassViewProperties(const QString& ClassViewName) = 0;
    /// The class view element as XML text.
    virtual QString GetClassViewXML(const QString& ClassViewName) = 0;
};

} // namespace kv
