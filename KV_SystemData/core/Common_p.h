#pragma once

#include "CollectionW.h"
#include "Common.h"
#include "ErrorCollection.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

class QWidget;

namespace kv {
class frmMain;
class frmSplash;
class frmDummy;
} // namespace kv

namespace kv::detail {

/// The open windows registered with the form manager, and whom to focus next.
struct FormRegistry
{
    FormRegistry();

    /// Values: FormHandle objects, keyed by the window's Key.
    CollectionW forms;
    /// The key of the window that opened each one (may be empty), keyed by its Key.
    CollectionW parentKeys;
    QString currentActiveKey;
    /// Keys of the windows in the order they were last active, the latest last.
    QStringList activationOrder;
};

/// Process-wide state of the start-up, the shutdown and the framework's windows.
struct StartupState
{
    bool commonObjectsCreated = false;
    bool forceShutdownNeed = false;
    std::shared_ptr<QObject> businessApplication;
    /// Monotonic time of the last user activity.
    qint64 lastActivityMs = 0;
    QPointer<frmMain> mainForm;
    QPointer<frmSplash> splash;
    QPointer<frmDummy> dummy;
    FormRegistry formRegistry;
};

/// An object slot of the registry. Windows are owned by Qt and only guarded; services are
/// shared and kept alive by the slot.
struct ReferenceSlot
{
    std::shared_ptr<QObject> owned;
    QPointer<QObject> guarded;

    bool isSet() const { return !guarded.isNull(); }
};

/// The one process-wide state behind Common.
struct CommonState
{
    CommonState();

    std::array<QString, 10> values;
    /// Services, windows and "SystemEvents", by name.
    std::map<QString, ReferenceSlot> objects;
    /// The three collections, created on first use.
    std::map<QString, std::shared_ptr<CollectionW>> collections;
    CollectionW settings;
    std::shared_ptr<CollectionW> parameters = std::make_shared<CollectionW>();
    std::int16_t logoutTime = 0;
    ErrorCollection errors;
    /// Above zero while a lookup must not add records (error texts, captions).
    int quietDepth = 0;
    StartupState startup;
};

CommonState& commonState();
void resetCommonState();

/// A system string, or empty text when it cannot be had; records nothing.
QString systemStringQuiet(const QString& name);

/// A system string for a window caption: nothing before the metadata exists or when the
/// lookup fails (the failure stays in the error collection).
std::optional<QString> windowString(const QString& name);

/// The current date and time as text, for window captions.
QString nowText();

/// A published reference reached through one of its interfaces; a reference of another
/// kind is a type mismatch.
template <class Interface> std::shared_ptr<Interface> requiredReference(const QString& name)
{
    auto object = std::dynamic_pointer_cast<Interface>(Common::SystemReference(name));
    if (!object)
        throw Error::typeMismatch();
    return object;
}

/// Runs body with every error ignored and the collection emptied afterwards.
template <class Body> void ignoringErrors(Body&& body)
{
    try {
        body();
    } catch (...) {
    }
    Common::ClearErrorCollection();
}

} // namespace kv::detail
