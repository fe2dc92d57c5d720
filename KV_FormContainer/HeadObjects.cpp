/*
 * Finds the head objects a data object refers to and asks the system FormRefresher to refresh each
 * head's edit window.
 */
#include "HeadObjects.h"

#include <Common.h>
#include <FormRefresher.h>
#include <IDataObject.h>
#include <MetaDataRecords.h>
#include <TFormType.h>

namespace kv {

QList<HeadObjects::Head> HeadObjects::of(const IDataObject& data)
{
    QList<Head> heads;
    const int count = data.AttributeCount();
    // Attribute indexes run from 1 to count inclusive.
    for (int i = 1; i <= count; ++i) {
        const TClassAttribute attribute = data.AttributeProperties(Variant(i));
        const Variant& id = attribute.Value;
        // Only head references that have a master class and a value that is not null, empty or
        // missing are kept.
        if (attribute.IsHeadRef && !attribute.MasterClassName.isEmpty() && !id.isNull() &&
            !id.isEmpty() && !id.isMissing())
            heads.append({attribute.MasterClassName, id});
    }
    return heads;
}

void HeadObjects::refreshRows(const QList<Head>& heads)
{
    // With no heads, or no FormRefresher registered, nothing is refreshed.
    if (heads.isEmpty() || !Common::CheckSystemReference(QStringLiteral("FormRefresher")))
        return;
    const auto refresher =
        Common::SystemReferenceAs<FormRefresher>(QStringLiteral("FormRefresher"));
    if (!refresher)
        return;
    for (const auto& [headClass, headId] : heads) {
        // The call gets a copy in a variable of its own, so the stored head list stays unchanged.
        Variant reloaded = headId;
        refresher->DoRefreshForm(headClass, TFormType::Edit, reloaded);
    }
}

} // namespace kv
