#pragma once

#include <Variant.h>

#include <QString>

#include <cstdint>
#include <memory>

namespace kv {

class CollectionW;

enum class TAttributeDataType {
    String = 0,
    Long = 1,
    Float = 2,
    Enum = 3,
    Reference = 4,
    Date = 5,
    DateTime = 6,
    Time = 7,
    EnumSet = 8,
    ReferenceSet = 9,
    File = 10,
    Boolean = 11
};

enum class TMasterViewType { UseCache = 0, DontUseCache = 1, Dynamic = 2, WithFilter = 3 };

enum class TClassViewType {
    Normal = 0,
    FullAutomatic = 1,
    AutomaticWithCustomFilter = 2,
    FullAutomaticDetail = 3
};

/// What a permission row grants access to.
enum class TPermissionTargetType { Class = 1, ClassView = 2, Report = 3 };

enum class TFilterMode {
    None = 0,
    Normal = 1,
    ShowOnStart = 2,
    Requred = 3,
    RequredAndShowOnStart = 4,
    ByMasterID = 5
};

/// Six access flags; metadata sets the first four, permissions the last two.
struct TAccessPermissions
{
    bool AllowEdit = true;
    bool AllowDelete = true;
    bool AllowAdd = true;
    bool AllowView = true;
    bool AllowAccessType4 = false;
    bool AllowAccessType1 = false;
};

struct TClassProperties
{
    QString Name;
    QString FormCaption;
    QString FormCaptionAttributeName;
    bool CustomIDGenerate = false;
    QString BusinessObjectName;
    TAccessPermissions Permissions;
    QString TableName;
    QString PrimaryKeyName = QStringLiteral("ID");
    QString DataSourceName;
    bool HasTimeStamp = false;
    bool HasUserStamp = false;
};

struct TClassAttribute
{
    QString Name;
    TAttributeDataType Type = TAttributeDataType::String;
    QString EnumName;
    QString MasterClassName;
    QString MasterViewAttributeName;
    QString MasterViewName;
    TMasterViewType MasterViewType = TMasterViewType::UseCache;
    QString FieldCaption;
    std::int32_t FieldWight = 30;
    std::int32_t FieldHight = 1;
    /// The current value: the evaluated default, or a filter or parameter value.
    Variant Value = Variant::null();
    std::int32_t FieldLengthMax = 0;
    std::int32_t FieldLengthMin = 0;
    bool Visible = true;
    bool Enabled = true;
    bool IsHeadRef = false;
    bool Nullable = false;
    Variant DefaultValue = Variant::null();
    QString Group = QStringLiteral("Default");
};

/// A detail list shown on an object's edit window.
struct TClassDetail
{
    QString ClassName;
    QString ClassViewName;
    QString ClassViewCaption;
    bool Visible = true;
    bool Enabled = true;
    bool ParticipateInGroupDeletion = true;
};

struct TPrintFormReference
{
    QString PrintFormName;
    bool Visible = true;
    QString Caption;
};

struct TWhereCondition
{
    QString AttributeName;
    QString Value;
};

struct TQuery
{
    QString SelectPart;
    QString FromPart;
    QString WherePart;
    QString GroupPart;
    QString HavingPart;
    QString OrderPart;
    /// TWhereCondition records keyed by AttributeName; null when the view has no Query.
    std::shared_ptr<CollectionW> WhereConditions;
    QString PreparedSQL;
};

struct TCustomMenu
{
    QString Name;
    QString Caption;
};

struct TClassView
{
    QString Name;
    TQuery Query;
    TFilterMode FilterMode = TFilterMode::None;
    TAccessPermissions Permissions;
    QString Caption;
    QString ParentClassViewName;
    QString DataSourceName;
    bool SortEnabled = true;
    /// TCustomMenu records keyed by Name.
    std::shared_ptr<CollectionW> CustomMenus;
    QString HierarchyAttributeName;
    std::int32_t MaxRowCount = -1;
    bool AutoLoad = true;
    TClassViewType Type = TClassViewType::Normal;
    /// Left Empty by the metadata; the consumer sets the class the view lists.
    Variant BasedClass;
};

struct TReportColumn
{
    QString Name;
    QString Caption;
    QString Width = QStringLiteral("25");
    bool DoMerge = false;
    QString FontSize = QStringLiteral("9");
};

struct TReportTotal
{
    QString Name;
    QString Caption;
    TQuery Query;
};

struct TReport
{
    QString Name;
    QString ReportCaption;
    QString TemplateName;
    TQuery Query;
    QString ApplicationName;
    bool IsLandscape = false;
    /// TReportTotal records keyed by Name.
    std::shared_ptr<CollectionW> Totals;
    /// TReportColumn records keyed by Name.
    std::shared_ptr<CollectionW> Columns;
    TQuery TitleQuery;
    QString DataSourceName;
    QString ParentClassViewName;
    bool ShowParametersInResult = true;
    bool DoSplitLine = false;
};

struct TPrintForm
{
    QString Name;
    QString ReportCaption;
    QString TemplateName;
    TQuery Query;
    QString ApplicationName;
    QString DataSourceName;
    QString ParentClassViewName;
};

struct TMenuItem
{
    QString Name;
    QString Caption;
    /// Every further attribute of the item: its text keyed by the attribute name.
    std::shared_ptr<CollectionW> Parameters;
    QString IconName;
    /// The sub-items, TMenuItem records keyed by Name.
    std::shared_ptr<CollectionW> Items;
    QString Operation;
};

/// One choice of a master list: the master row's ID and its shown value.
struct TMasterValue
{
    std::int32_t ID = 0;
    Variant Value;
};

} // namespace kv
