#pragma once

#include <QString>

#include <memory>

namespace kv {

class CollectionW;

/// ProgID of the filter component; Common::CreateObjectSmart gives a QObject that is an
/// IFilter.
inline constexpr char FilterProgId[] = "KV_FilterAndReport.Filter";

/// The filter dialogs of the list windows and the store of their last filters, kept per
/// user and class view. A filter is a CollectionW of TClassAttribute records (keyed by
/// attribute name) whose Value holds what the user asked for: what the list control takes
/// as its ClassViewParameters.
class IFilter
{
public:
    virtual ~IFilter() = default;

    /// Asks the user for the filter of a class view in a modal dialog titled with
    /// sClassViewCaption, starting from the last stored filter. OK stores the filter as the
    /// last one and returns it with sFilterText = "Caption: value; ..."; Cancel returns
    /// nullptr (Nothing) and leaves sFilterText and the store alone. sFormKey is the key
    /// of the window that asks (the dialog's owner).
    virtual std::shared_ptr<CollectionW> GetFilterParameters(const QString& sClassViewName,
                                                             const QString& sClassViewCaption,
                                                             QString& sFilterText,
                                                             const QString& sFormKey) = 0;
    /// The last stored filter of the class view with its text, without a dialog; nullptr
    /// when none is stored. A stored filter that no longer fits the class view's filter
    /// attributes is deleted with a notice to the user and gives nullptr.
    virtual std::shared_ptr<CollectionW>
    GetFilterLastSavedParameters(const QString& sClassViewName, const QString& sClassViewCaption,
                                 QString& sFilterText, const QString& sFormKey) = 0;
    /// Deletes the stored filter of the class view; none stored is not an error.
    virtual void DeleteFilterStoreObject(const QString& sClassViewName,
                                         const QString& sFormKey = QString()) = 0;
};

} // namespace kv
