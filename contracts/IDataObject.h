#pragma once

#include <MetaDataRecords.h>
#include <Variant.h>

#include <QString>

#include <cstdint>
#include <memory>

class QObject;

namespace kv {

class CollectionW;

/// Where a data object takes its attribute definitions from.
enum TClassPropertiesSource {
    /// A class: one object of its table.
    ClassSource = 0,
    /// A report's parameters.
    ReportParametersSource = 1,
    /// A class view's filter attributes.
    ClassViewFilterSource = 2
};

/// The object being edited (ProgID "KV_DataObject.DataObject"): one object of a class, or
/// one set of report parameters or filter values, described by the metadata. The edit
/// panel and the form container use it through these operations, in this order.
///
/// The data object is the authority for values: a value put that cannot be converted to
/// the attribute's type is refused without an error, and the old value stays. Every other
/// failure raises a kv::Error.
class IDataObject
{
public:
    virtual ~IDataObject() = default;

    /// True when the attributes are report parameters or filter values.
    virtual bool IsParameterObject() const = 0;
    /// The class's properties; for parameter objects a record that names the report or
    /// view and has no table.
    virtual TClassProperties ClassProperties() const = 0;
    /// The identifier of the head object of a detail, written into its IsHeadRef
    /// attribute. reserved is not used.
    virtual void setHeadID(std::int32_t headId, const Variant& reserved = Variant()) = 0;
    /// TClassAttribute records keyed by attribute name, each carrying its current Value.
    virtual std::shared_ptr<CollectionW> Attributes() const = 0;
    /// Loads the attribute definitions of a class, report or class view and sets each
    /// value to the attribute's evaluated default; the identifier becomes Null.
    virtual void Initialize(int classPropertiesSource, const QString& name) = 0;
    /// Reads the object's values for the set identifier: mode 1 from its table (a missing
    /// row is an error), mode 0 keeps the values as they are.
    virtual void Load(std::int32_t& mode) = 0;
    /// Writes the values: mode 1 into the class's table in one transaction (INSERT for a
    /// new object, which then has its identifier, UPDATE otherwise); mode 0 keeps them.
    virtual void Save(std::int32_t& mode) = 0;
    /// Mode 1 deletes the object's row.
    virtual void Delete(std::int32_t& mode) = 0;
    virtual int AttributeCount() const = 0;
    /// The record of an attribute by 1-based position or name, with its current Value.
    virtual TClassAttribute AttributeProperties(const Variant& indexOrName) const = 0;
    virtual Variant Value(const QString& attributeName) const = 0;
    /// Converts value to the attribute's type and keeps it; a value that does not convert,
    /// or a text longer than FieldLengthMax, leaves the old value.
    virtual void setValue(const QString& attributeName, const Variant& value) = 0;
    /// Empty when every mandatory attribute has a value; otherwise a message for the user
    /// naming the captions of the empty ones.
    virtual QString CheckNullable() const = 0;
    /// The object's identifier; Null for an object not saved yet.
    virtual Variant ID() const = 0;
    virtual void setID(const Variant& id) = 0;
    /// The identifier the user entered for a class that generates its own identifiers.
    virtual void setPreparedID(const Variant& id) = 0;
    /// The class's business object (an IBusinessObject); nullptr when it has none.
    virtual std::shared_ptr<QObject> BusinessObject() const = 0;
    virtual bool IsBusinessObjectExist() const = 0;
    /// The text that names the object in captions and prompts: the value of the class's
    /// FormCaptionAttributeName as text, "" when there is none.
    virtual QString GetCaptionAttributeValue() const = 0;
    /// The attribute groups in the order they first appear, as text values keyed by name.
    virtual std::shared_ptr<CollectionW> Groups() const = 0;
};

} // namespace kv
