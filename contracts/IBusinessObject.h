#pragma once

#include <memory>

class QObject;
class QWidget;

namespace kv {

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
};

} // namespace kv
