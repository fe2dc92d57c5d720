#pragma once

#include "MetaDataCrc.h"
#include "kv_systemdata_export.h"
#include <MetaDataRecords.h>

#include <IMetaData.h>
#include <Variant.h>

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace pugi {
class xml_node;
}

namespace kv {

class CollectionW;

/// The metadata store (ProgID "KV_SystemData.MetaData"): the application description
/// merged from the application file, the framework file, the localisation and includes
/// into one in-memory document that every MetaData object shares.
///
/// Files: ApplicationPath/metadata/Information.xml (the main document),
/// StartPath/metadata/System.xml (checksum-protected), ApplicationPath/metadata/
/// Localization.xml and the declared includes beside it. Nothing is written back.
///
/// Accessors read the document afresh on every call. Lookups by name take the first
/// element whose key attribute equals the name exactly. Every failure is recorded in the
/// error collection with the member's source and raised as a kv::Error.
class KV_SYSTEMDATA_EXPORT MetaData : public QObject, public IMetaData
{
    Q_OBJECT

public:
    explicit MetaData(QObject* parent = nullptr);
    ~MetaData() override;

    // --- Store -----------------------------------------------------------------------

    /// (Re)loads and merges the files. The store changes only when the whole load
    /// succeeds; the settings cache is cleared either way.
    void Initialize();
    /// Checks the merged store against its CRC setting, which it removes from the store.
    /// A mismatch raises, or only warns a user with full control access; nothing is
    /// checked when the system parameter CRCRequired is false.
    void CheckApplicationXML();
    /// Raises "Application CRC: " and the checksum the last check computed (empty after
    /// a mismatch) as an error of significance Message, for the caller to show.
    [[noreturn]] void CalculateApplicationXML();
    /// The merged store's CRC setting and checksum, leaving the store as it is.
    CrcReading applicationCrc() const;

    // --- Classes, class views, reports and print forms -------------------------------

    TClassProperties GetClassProperties(const QString& ClassName);
    /// TClassAttribute records keyed by Name.
    std::shared_ptr<CollectionW> GetClassAttributeCollection(const QString& ClassName);
    /// TClassDetail records keyed by ClassName; empty when the class has none.
    std::shared_ptr<CollectionW> GetClassDetails(const QString& ClassName);
    /// TPrintFormReference records keyed by PrintFormName.
    std::shared_ptr<CollectionW> GetClassPrintFormReferences(const QString& ClassName);
    TClassView GetClassViewProperties(const QString& ClassViewName) override;
    /// The view's filter parameters; a view without any takes its parent view's.
    std::shared_ptr<CollectionW> GetFilterAttributeCollection(const QString& sClassViewName);
    TReport GetReportProperties(const QString& ReportName);
    /// The report's parameters, TClassAttribute records keyed by Name.
    std::shared_ptr<CollectionW> GetReportAttributeCollection(const QString& ReportName);
    TPrintForm GetPrintFormProperties(const QString& PrintFormName);

    // --- Settings, strings, menus ----------------------------------------------------

    QString GetSetting(const QString& sSettingName,
                       const QString& sSectionName = QStringLiteral("Setting"),
                       const QString& sAttribName = QStringLiteral("Value")) override;
    /// The same lookup in another metadata document.
    QString GetSetting(const QString& sSettingName, const QString& sSectionName,
                       const QString& sAttribName, const pugi::xml_node& xmlRef);
    /// The Names of a settings section. With IsLoadIncludes the list starts with
    /// "System" and "Localization"; without it an empty section is an error.
    QStringList GetSettingsNameArray(const QString& sSectionName, bool IsLoadIncludes = false);
    QString GetString(const QString& sStringName) override;
    /// TMenuItem records of the named menu, keyed by Name.
    std::shared_ptr<CollectionW> GetMenuItems(const QString& sName = QStringLiteral("Default"));

    // --- Enumerations ----------------------------------------------------------------

    /// Reads every enumeration through the data service; rows of one enumeration must be
    /// consecutive. The enumerations stay until the next LoadEnums.
    void LoadEnums();
    QStringList GetEnumValues(const QString& sName);
    QStringList GetEnumIDValues(const QString& sName);
    /// The 1-based position of the first ID equal to ID's text, or Null (also for Null).
    Variant GetEnumIDIndex(const QString& sName, const Variant& ID);

    // --- Class views as XML, edited in memory ----------------------------------------

    QString GetClassViewXML(const QString& ClassViewName) override;
    /// The class's attribute element as XML text; "" when the class has no such attribute.
    QString GetAttributeAsXML(const QString& ClassName, const Variant& vAttributeName);
    bool IsFilterExist(const QString& ClassViewName);
    /// Adds a filter attribute and a query condition, each given as XML text, to a view.
    /// A blank sCondition adds no condition.
    void LoadToClassViewNodes(const QString& ClassViewName, const QString& sAttribute,
                              const QString& sCondition);
    /// Sets one attribute of a view's filter attribute, or removes it when NewValue is
    /// missing. A filter attribute that does not exist is left alone.
    void SetClassViewFilterAttributeAttrValue(const QString& ClassViewName,
                                              const QString& ClassAttributeName,
                                              const QString& AttrName,
                                              const Variant& NewValue = Variant::missing());
    /// Writes the record's SelectPart, FromPart and WherePart into the view's Query; its
    /// Conditions, GroupPart, HavingPart and OrderPart stay.
    void SetClassViewQueryParts(const TClassView& vClassView);

    /// Drops the store and the enumerations. For test fixtures only.
    static void resetForTests();

private:
    struct Private;
    std::unique_ptr<Private> const d;
};

} // namespace kv
