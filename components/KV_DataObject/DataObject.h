#pragma once

#include "kv_dataobject_export.h"

#include <IDataObject.h>

#include <QObject>

#include <memory>
#include <optional>

namespace kv {

/// The generic data object (ProgID "KV_DataObject.DataObject"): one object of a class,
/// or one set of report parameters or filter values, read from the metadata reference
/// "MetaData" and stored through the data service reference "DataService".
///
/// Class objects live in the class's TableName with the key PrimaryKeyName; each
/// attribute is a column of its name. Values are always bound, never written into the
/// statement text. A new object gets its identifier from the database (an autoincrement
/// or identity column read back by the INSERT) unless the class generates its own, in
/// which case the prepared identifier is inserted. EnumSet and ReferenceSet values are
/// texts of ","-separated identifiers; Boolean values are stored as 1 and 0.
class KV_DATAOBJECT_EXPORT DataObject : public QObject, public IDataObject
{
    Q_OBJECT

public:
    explicit DataObject(QObject* parent = nullptr);
    ~DataObject() override;

    bool IsParameterObject() const override;
    TClassProperties ClassProperties() const override;
    void setHeadID(std::int32_t headId, const Variant& reserved = Variant()) override;
    std::shared_ptr<CollectionW> Attributes() const override;
    /// Creates the class's business object when it names one; a name that cannot be
    /// created raises ErrorMessageCantCreateObject.
    void Initialize(int classPropertiesSource, const QString& name) override;
    void Load(std::int32_t& mode) override;
    /// A class that generates its own identifiers refuses to insert without a prepared
    /// identifier (MessageShouldBeSetIDValue). On failure nothing is written and the
    /// object keeps its identifier.
    void Save(std::int32_t& mode) override;
    void Delete(std::int32_t& mode) override;
    int AttributeCount() const override;
    TClassAttribute AttributeProperties(const Variant& indexOrName) const override;
    Variant Value(const QString& attributeName) const override;
    void setValue(const QString& attributeName, const Variant& value) override;
    QString CheckNullable() const override;
    Variant ID() const override;
    void setID(const Variant& id) override;
    void setPreparedID(const Variant& id) override;
    std::shared_ptr<QObject> BusinessObject() const override;
    bool IsBusinessObjectExist() const override;
    QString GetCaptionAttributeValue() const override;
    std::shared_ptr<CollectionW> Groups() const override;

    /// value converted to the attribute's type; no value when it does not convert or is
    /// too long. Null, Empty and blank text give Null (Boolean: False).
    static std::optional<Variant> ConvertValue(const TClassAttribute& attribute,
                                               const Variant& value);

private:
    struct Private;
    std::unique_ptr<Private> const d;
};

} // namespace kv
