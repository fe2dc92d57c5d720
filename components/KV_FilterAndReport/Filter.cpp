/*
 * Shows the filter dialog for a list and returns the parameters the user chose, or returns the
 * last stored ones without a dialog, or deletes them. The stored filter of each class view comes
 * from FilterStore. When FilterStore reports it Broken, it is deleted and a notice is shown before
 * anything else happens. After OK, the dialog's parameters and text are written back. If that
 * write fails, the error is shown and the parameters are still returned. Each entry point runs its
 * body under trap, with a source that names the method and the class view.
 */
#include "Filter.h"
#include "FilterStore.h"
#include "FilterText.h"
#include "frmFilter.h"

#include <CollectionW.h>
#include <Common.h>
#include <Dialogs.h>
#include <ErrorTrap.h>
#include <FormManager.h>
#include <ObjectFactory.h>

#include <QApplication>

namespace kv {

namespace {

// Makes a new Filter for each request made under this ProgID.
const ProgIdRegistration registration{QStringLiteral("KV_FilterAndReport.Filter"),
                                      [] { return std::make_shared<Filter>(); }};

// Picks the top-level window of the registered form when the key is given and found. Otherwise it
// uses the active window, which can be null when no window is active.
QWidget* ownerOf(const QString& formKey)
{
    if (!formKey.isEmpty()) {
        if (QWidget* form = FormManager::RegisteredForm(formKey))
            return form->window();
    }
    return QApplication::activeWindow();
}

/// The stored filter when it fits; a broken one is deleted with a notice.
std::optional<FilterStore::Filter>
fittingStoredFilter(const QString& classViewName, const QString& caption, const QString& source)
{
    auto [reading, filter] = FilterStore::Read(classViewName);
    // Both None and Fits pass through, so the caller gets an empty optional when nothing is stored
    // or no user is logged in.
    if (reading != FilterStore::Reading::Broken)
        return std::move(filter);
    FilterStore::Delete(classViewName);
    Common::ShowError(Common::SystemString(QStringLiteral("MessageStoredFilterDropped")) +
                          QStringLiteral(" <") + caption + QLatin1Char('>'),
                      source, Message);
    return std::nullopt;
}

} // namespace

Filter::Filter(QObject* parent)
    : QObject(parent)
{}

Filter::~Filter() = default;

std::shared_ptr<CollectionW> Filter::GetFilterParameters(const QString& sClassViewName,
                                                         const QString& sClassViewCaption,
                                                         QString& sFilterText,
                                                         const QString& sFormKey)
{
    const QString source = QStringLiteral("Filter::GetFilterParameters::") + sClassViewName;
    return trap(source, [&]() -> std::shared_ptr<CollectionW> {
        const std::optional<FilterStore::Filter> stored =
            fittingStoredFilter(sClassViewName, sClassViewCaption, source);
        frmFilter window(sClassViewName, sClassViewCaption, ownerOf(sFormKey));
        window.Load(stored ? stored->parameters : nullptr);
        // Cancel, or an OK with no parameters, returns null and leaves sFilterText unchanged.
        if (Dialogs::instance().exec(window) != QDialog::Accepted || !window.Parameters())
            return nullptr;
        sFilterText = window.FilterText();
        try {
            // Write deletes the old row before inserting the new one, so a failure here can leave
            // no stored filter at all.
            trap(source,
                 [&] { FilterStore::Write(sClassViewName, *window.Parameters(), sFilterText); });
        } catch (const Error& error) {
            // The user's filter applies all the same; only remembering it failed.
            Common::ShowError(error);
        }
        return window.Parameters();
    });
}

std::shared_ptr<CollectionW> Filter::GetFilterLastSavedParameters(const QString& sClassViewName,
                                                                  const QString& sClassViewCaption,
                                                                  QString& sFilterText,
                                                                  const QString& /*sFormKey*/)
{
    const QString source =
        QStringLiteral("Filter::GetFilterLastSavedParameters::") + sClassViewName;
    return trap(source, [&]() -> std::shared_ptr<CollectionW> {
        // The notice about a dropped filter needs a readable name, so an empty caption falls back
        // to the class view name.
        const QString caption = sClassViewCaption.isEmpty() ? sClassViewName : sClassViewCaption;
        const std::optional<FilterStore::Filter> stored =
            fittingStoredFilter(sClassViewName, caption, source);
        if (!stored)
            return nullptr;
        // The stored text may be stale (captions renamed) or blank: the values decide.
        sFilterText = FilterText::Build(*stored->parameters, sClassViewName);
        return stored->parameters;
    });
}

void Filter::DeleteFilterStoreObject(const QString& sClassViewName, const QString& /*sFormKey*/)
{
    // Does nothing when no user is logged in, because FilterStore::Delete needs a current user ID;
    // sFormKey plays no part.
    trap(QStringLiteral("Filter::DeleteFilterStoreObject::") + sClassViewName,
         [&] { FilterStore::Delete(sClassViewName); });
}

} // namespace kv
