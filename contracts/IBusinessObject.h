#pragma once

#include <memory>

class QObject;
class QWidget;

namespace kv {

class IDataObject;
class IDataService;

/// A class's own behaviour, created by the data object from the class's
/// BusinessObjectName (a ProgID). The edit panel and the edit window call it at fixed
/// points; every argument is passed by reference, and the caller takes back the objects
/// the business object leaves in them.
class IBusinessObject
{
public:
    virtual ~IBusinessObject() = default;

    /// Before the panel shows a new object: the place to fill in values of its own.
    /// reserved arrives empty.
    virtual void BeforeAddObject(std::shared_ptr<QObject>& dataObject,
                                 std::shared_ptr<QObject>& dataService,
                                 std::shared_ptr<QObject>& reserved) = 0;
    /// Before the panel shows an existing object, already loaded; setting isReadOnly
    /// opens it for viewing only.
    virtual void BeforeEditObject(std::shared_ptr<QObject>& dataObject,
                                  std::shared_ptr<QObject>& dataService, bool& isReadOnly) = 0;
    /// After the edit window has opened the object.
    virtual void AfterFormLoad(QWidget* window) = 0;

    /// Called by the data object inside the transaction that saves the object, before its
    /// row is written (isNew: the row is inserted). Values set here are saved with the
    /// object; an error undoes the whole save. Return true when a value was taken from the
    /// rows already stored (a next free number): should another program have taken the
    /// same value first, the save fails on a unique index, and the data object then rolls
    /// back and calls this again in a new transaction, a few times.
    virtual bool BeforeSaveInTransaction(IDataObject& dataObject, IDataService& dataService,
                                         bool isNew)
    {
        (void)dataObject;
        (void)dataService;
        (void)isNew;
        return false;
    }
};

} // namespace kv
