/*
 * Tests how DataCache fetches, keys, shares and refuses master lists, reading them through the
 * fixture's data service. Each test seeds masterRows with ID/value rows for each master name. It
 * then drives LoadMasterValues, GetMasterValues or ReloadMasterWithFilter and checks both the
 * returned CollectionW and the reads recorded in masterCalls. UseCache lists outlive a single
 * DataCache, so the sharing test resets that shared cache before each case. Errors are checked by
 * their description and by the sources recorded in the common error collection.
 */
#include "QueryBuilderFixture.h"

#include <CollectionW.h>
#include <DataCache.h>
#include <MetaDataRecords.h>
#include <ObjectFactory.h>

#include <QStringList>

#include <gtest/gtest.h>

namespace kv::testing {
namespace {

// Builds a Reference attribute whose list comes from masterView, by default CustomerLookup, which
// SetUp seeds with three rows. A blank or empty masterView makes masterClass the list's source
// instead.
TClassAttribute reference(const QString& name, TMasterViewType cacheType,
                          const QString& masterView = QStringLiteral("CustomerLookup"),
                          const QString& masterClass = QStringLiteral("Customer"))
{
    TClassAttribute attribute;
    attribute.Name = name;
    attribute.Type = TAttributeDataType::Reference;
    attribute.MasterViewName = masterView;
    attribute.MasterClassName = masterClass;
    attribute.MasterViewType = cacheType;
    return attribute;
}

// Stores each attribute as a record keyed by its own name, which is the form LoadMasterValues
// takes its attribute list in.
std::shared_ptr<CollectionW> collectionOf(std::initializer_list<TClassAttribute> attributes)
{
    auto collection = std::make_shared<CollectionW>();
    for (const TClassAttribute& attribute : attributes)
        collection->Add(Variant::fromRecord(attribute), attribute.Name);
    return collection;
}

/// "ID=Value" pairs of a master list, in order.
QStringList entries(const CollectionW& list)
{
    QStringList texts;
    for (const Variant& item : list) {
        const TMasterValue& value = item.toRecord<TMasterValue>();
        // A Null value is printed as the word Null, so a missing value and an empty string give
        // different expected texts.
        texts.append(QString::number(value.ID) + u'=' +
                     (value.Value.isNull() ? QStringLiteral("Null") : value.Value.toString()));
    }
    return texts;
}

class DataCacheTest : public QueryBuilderFixture
{
protected:
    void SetUp() override
    {
        QueryBuilderFixture::SetUp();
        // The rows are not in ID order and the last has a Null value; tests check that the list
        // keeps this order rather than sorting by ID.
        dataService->masterRows.insert(QStringLiteral("CustomerLookup"),
                                       {{std::int32_t(5), QStringLiteral("Alpha")},
                                        {std::int32_t(2), QStringLiteral("Beta")},
                                        {std::int32_t(9), Variant::null()}});
        // A second master, read by its class name Carrier, lets tests use the master class as the
        // source and tell two lists apart.
        dataService->masterRows.insert(QStringLiteral("Carrier"),
                                       {{std::int32_t(1), QStringLiteral("Post")}});
    }

    // Counts the data service reads since SetUp or since the last masterCalls.clear().
    int calls() const { return int(dataService->masterCalls.size()); }

    DataCache cache;
};

TEST_F(DataCacheTest, ListHoldsTheRowsInOrderKeyedById)
{
    const TClassAttribute customer =
        reference(QStringLiteral("Customer"), TMasterViewType::UseCache);
    // A UseCache list must go through LoadMasterValues before GetMasterValues can return it.
    cache.LoadMasterValues(QStringLiteral("SalesOrder"), collectionOf({customer}));
    const std::shared_ptr<CollectionW> list = cache.GetMasterValues(customer);
    EXPECT_EQ(entries(*list), QStringList({"5=Alpha", "2=Beta", "9=Null"}));
    // Each key is "key" followed by the ID, so the row with ID 2 is found as key2 wherever it sits
    // in the list.
    EXPECT_EQ(list->Keys(), QStringList({"key5", "key2", "key9"}));
    EXPECT_EQ(list->record<TMasterValue>(QStringLiteral("key2")).Value.toString(),
              QStringLiteral("Beta"));
}

TEST_F(DataCacheTest, IdsConvertToWholeNumbers)
{
    // The IDs arrive as text, a double and a 16-bit integer, and each becomes a whole-number key:
    // "12" gives 12, 2.5 rounds half to even to 2, and int16 7 gives 7.
    dataService->masterRows[QStringLiteral("CustomerLookup")] = {
        {QStringLiteral("12"), QStringLiteral("text")},
        {2.5, QStringLiteral("half rounds to even")},
        {std::int16_t(7), QStringLiteral("small")}};
    const TClassAttribute customer =
        reference(QStringLiteral("Customer"), TMasterViewType::Dynamic);
    // A Dynamic list is read on request, so no load step comes first.
    EXPECT_EQ(cache.GetMasterValues(customer)->Keys(), QStringList({"key12", "key2", "key7"}));
}

TEST_F(DataCacheTest, SharingFollowsTheCacheKind)
{
    struct Case
    {
        TMasterViewType type;
        int callsForTwoAttributes;
        bool sameList;
    };
    // For UseCache and DontUseCache, two attributes on the same master view cause one read and
    // receive the same list object. WithFilter reads once per attribute because each list is
    // filtered by its own attribute's value.
    const Case cases[] = {{TMasterViewType::UseCache, 1, true},
                          {TMasterViewType::DontUseCache, 1, true},
                          {TMasterViewType::WithFilter, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        // Empties the shared cache, so a UseCache list left by an earlier case or test cannot
        // answer this one without a read.
        DataCache::resetSharedCacheForTests();
        dataService->masterCalls.clear();
        // A fresh DataCache for each case keeps per-form lists from carrying over between cases.
        DataCache local;
        const TClassAttribute first = reference(QStringLiteral("Customer"), c.type);
        const TClassAttribute second = reference(QStringLiteral("Buyer"), c.type);
        local.LoadMasterValues(QStringLiteral("SalesOrder"), collectionOf({first, second}));
        EXPECT_EQ(calls(), c.callsForTwoAttributes);
        EXPECT_EQ(local.GetMasterValues(first) == local.GetMasterValues(second), c.sameList);
    }
}

TEST_F(DataCacheTest, MasterClassNamesTheListWithoutMasterView)
{
    // A blank masterView ("  ") and an empty one both fall back to the master class, so both
    // attributes name the Carrier list and it is read once.
    const TClassAttribute carrier = reference(QStringLiteral("Carrier"), TMasterViewType::UseCache,
                                              QStringLiteral("  "), QStringLiteral("Carrier"));
    const TClassAttribute shipper = reference(QStringLiteral("Shipper"), TMasterViewType::UseCache,
                                              QString(), QStringLiteral("Carrier"));
    cache.LoadMasterValues(QStringLiteral("SalesOrder"), collectionOf({carrier, shipper}));
    EXPECT_EQ(calls(), 1);
    EXPECT_EQ(entries(*cache.GetMasterValues(shipper)), QStringList{"1=Post"});
}

TEST_F(DataCacheTest, SharedCacheOutlivesItsDataCache)
{
    const TClassAttribute shared = reference(QStringLiteral("Customer"), TMasterViewType::UseCache);
    // DontUseCache ties this list to one DataCache, unlike the UseCache list above.
    const TClassAttribute perForm =
        reference(QStringLiteral("Carrier"), TMasterViewType::DontUseCache, QString(),
                  QStringLiteral("Carrier"));
    {
        DataCache first;
        first.LoadMasterValues(QStringLiteral("SalesOrder"), collectionOf({shared, perForm}));
    }
    // By the time first is destroyed, each of the two lists has been read once.
    ASSERT_EQ(calls(), 2);
    DataCache second;
    // The second DataCache reuses the shared Customer list but must read Carrier again, which
    // makes the third call.
    second.LoadMasterValues(QStringLiteral("SalesOrder"), collectionOf({shared, perForm}));
    EXPECT_EQ(calls(), 3) << "only the form's list is read again";
    EXPECT_EQ(dataService->masterCalls.back().attribute.Name, QStringLiteral("Carrier"));
    EXPECT_EQ(entries(*second.GetMasterValues(shared)).size(), 3);
}

TEST_F(DataCacheTest, LoadConsidersOnlyReferencesThatAreNotHeadReferences)
{
    // Only the ReferenceSet attribute below is loaded. The head reference, the String attribute
    // and the Dynamic attribute are all skipped.
    TClassAttribute head = reference(QStringLiteral("Head"), TMasterViewType::UseCache);
    head.IsHeadRef = true;
    TClassAttribute text = reference(QStringLiteral("Text"), TMasterViewType::UseCache);
    text.Type = TAttributeDataType::String;
    TClassAttribute dynamic = reference(QStringLiteral("Dynamic"), TMasterViewType::Dynamic);
    TClassAttribute set = reference(QStringLiteral("Set"), TMasterViewType::DontUseCache);
    set.Type = TAttributeDataType::ReferenceSet;
    cache.LoadMasterValues(QStringLiteral("SalesOrder"), collectionOf({head, text, dynamic, set}));
    ASSERT_EQ(calls(), 1);
    // LoadMasterValues passes the owning class, SalesOrder, and no filter value for a list that is
    // not filtered.
    EXPECT_EQ(dataService->masterCalls[0].attribute.Name, QStringLiteral("Set"));
    EXPECT_EQ(dataService->masterCalls[0].className, QStringLiteral("SalesOrder"));
    EXPECT_TRUE(dataService->masterCalls[0].filterValue.isMissing());
}

TEST_F(DataCacheTest, FilteredListsUseTheAttributeValueAsFilter)
{
    struct Case
    {
        Variant value;
        Variant expectedFilter;
    };
    // A Null attribute value is sent as the int32 filter -1. Any other value passes through with
    // its own type, which the typeName comparison confirms.
    const Case cases[] = {{Variant::null(), Variant(std::int32_t(-1))},
                          {Variant(QStringLiteral("Al")), Variant(QStringLiteral("Al"))},
                          {Variant(std::int32_t(5)), Variant(std::int32_t(5))}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.typeName().toStdString());
        dataService->masterCalls.clear();
        TClassAttribute filtered =
            reference(QStringLiteral("Customer"), TMasterViewType::WithFilter);
        filtered.Value = c.value;
        cache.LoadMasterValues(QStringLiteral("SalesOrder"), collectionOf({filtered}));
        ASSERT_EQ(calls(), 1);
        EXPECT_EQ(dataService->masterCalls[0].filterValue.typeName(), c.expectedFilter.typeName());
        EXPECT_TRUE(dataService->masterCalls[0].filterValue == c.expectedFilter);
    }
}

TEST_F(DataCacheTest, ReloadWithFilterReplacesTheList)
{
    const TClassAttribute filtered =
        reference(QStringLiteral("Customer"), TMasterViewType::WithFilter);
    // ReloadMasterWithFilter loads the list without an earlier LoadMasterValues, here with a null
    // data object and the filter text "A".
    cache.ReloadMasterWithFilter(QStringLiteral("SalesOrder"), filtered, nullptr,
                                 QStringLiteral("A"));
    // The first list is kept to show that a reload installs a new collection instead of changing
    // the one already handed out.
    const std::shared_ptr<CollectionW> before = cache.GetMasterValues(filtered);
    // Cuts the data service's rows down to one, so the reloaded list differs from the first.
    dataService->masterRows[QStringLiteral("CustomerLookup")] = {
        {std::int32_t(5), QStringLiteral("Alpha")}};
    cache.ReloadMasterWithFilter(QStringLiteral("SalesOrder"), filtered, nullptr,
                                 QStringLiteral("Alp"));
    EXPECT_EQ(entries(*cache.GetMasterValues(filtered)), QStringList{"5=Alpha"});
    EXPECT_EQ(before->Count(), 3) << "a list handed out before stays as it was";
    EXPECT_EQ(dataService->masterCalls.back().filterValue.toString(), QStringLiteral("Alp"));
}

TEST_F(DataCacheTest, DataObjectIsPassedToTheDataService)
{
    // The only check on this object is that its address reaches the data service, both for a
    // loaded list and for a dynamic one.
    QObject dataObject;
    const TClassAttribute customer =
        reference(QStringLiteral("Customer"), TMasterViewType::DontUseCache);
    cache.LoadMasterValues(QStringLiteral("SalesOrder"), collectionOf({customer}), &dataObject);
    const TClassAttribute dynamic = reference(QStringLiteral("Carrier"), TMasterViewType::Dynamic);
    cache.GetMasterValues(dynamic, &dataObject);
    ASSERT_EQ(calls(), 2);
    EXPECT_EQ(dataService->masterCalls[0].dataObject, &dataObject);
    EXPECT_EQ(dataService->masterCalls[1].dataObject, &dataObject);
}

TEST_F(DataCacheTest, DynamicListIsReadOnEveryRequestUnlessHeldForOneAction)
{
    const TClassAttribute dynamic = reference(QStringLiteral("Customer"), TMasterViewType::Dynamic);
    // With the one-time cache off, every request for a Dynamic list causes a fresh read.
    cache.GetMasterValues(dynamic);
    cache.GetMasterValues(dynamic);
    EXPECT_EQ(calls(), 2);
    EXPECT_EQ(dataService->masterCalls[0].className, QStringLiteral("Customer"))
        << "a dynamic list is asked of its master class";
    EXPECT_TRUE(dataService->masterCalls[0].filterValue.isMissing());

    // With the one-time cache on, the first request reads and any later request returns that same
    // collection object.
    cache.setUseOneTimeMasterValueCache(true);
    const std::shared_ptr<CollectionW> held = cache.GetMasterValues(dynamic);
    EXPECT_EQ(cache.GetMasterValues(dynamic), held);
    EXPECT_EQ(calls(), 3);

    // Switching the cache off empties the held collections in place, so a pointer a caller still
    // holds sees zero entries.
    cache.setUseOneTimeMasterValueCache(false);
    EXPECT_EQ(held->Count(), 0) << "switching off clears the held lists";
    cache.GetMasterValues(dynamic);
    EXPECT_EQ(calls(), 4);
}

TEST_F(DataCacheTest, DynamicListsOfDifferentMastersAreHeldApart)
{
    // Both Dynamic attributes have empty master views, so their lists come from CustomerLookup and
    // Carrier. The held lists must be kept apart by master, or the second request would return the
    // first list.
    const TClassAttribute customers =
        reference(QStringLiteral("Customer"), TMasterViewType::Dynamic, QString(),
                  QStringLiteral("CustomerLookup"));
    const TClassAttribute carriers = reference(QStringLiteral("Carrier"), TMasterViewType::Dynamic,
                                               QString(), QStringLiteral("Carrier"));
    cache.setUseOneTimeMasterValueCache(true);
    EXPECT_EQ(cache.GetMasterValues(customers)->Count(), 3);
    EXPECT_EQ(entries(*cache.GetMasterValues(carriers)), QStringList{"1=Post"});
}

TEST_F(DataCacheTest, ListMustBeLoadedBeforeItIsAskedFor)
{
    // For all three loaded kinds, asking before loading fails with the attribute's name and causes
    // no read.
    const TMasterViewType types[] = {TMasterViewType::UseCache, TMasterViewType::DontUseCache,
                                     TMasterViewType::WithFilter};
    for (TMasterViewType type : types) {
        SCOPED_TRACE(int(type));
        // Clears errors left by the previous case, so errorSources shows only this call's sources.
        Common::ClearErrorCollection();
        const Error error =
            errorOf([&] { cache.GetMasterValues(reference(QStringLiteral("Customer"), type)); });
        EXPECT_EQ(error.description(), QStringLiteral("List not loaded: Customer"));
        EXPECT_EQ(errorSources(), QStringList{QStringLiteral("DataCache::GetMasterValues")});
    }
    EXPECT_EQ(calls(), 0);
}

TEST_F(DataCacheTest, AttributeWithoutMasterFailsEveryCaller)
{
    // A blank master view together with an empty master class leaves nothing to read from.
    const TClassAttribute masterless = reference(
        QStringLiteral("Nothing"), TMasterViewType::UseCache, QStringLiteral(" "), QString());
    const std::function<void()> callers[] = {
        [&] { cache.GetMasterValues(masterless); },
        [&] { cache.LoadMasterValues(QStringLiteral("SalesOrder"), collectionOf({masterless})); },
        [&] { cache.ReloadMasterWithFilter(QStringLiteral("SalesOrder"), masterless); },
    };
    for (const auto& call : callers) {
        Common::ClearErrorCollection();
        EXPECT_EQ(errorOf(call).description(), QStringLiteral("No master for: Nothing"));
        // All three callers report the same first source, so each one reaches the same check
        // before any read.
        EXPECT_EQ(errorSources().front(), QStringLiteral("DataCache::ReloadMasterWithFilter"));
    }
    EXPECT_EQ(calls(), 0);
}

TEST_F(DataCacheTest, DuplicateIdNamesTheSecondValue)
{
    // ID 5 appears twice, and the error names the value of the later row, Second.
    dataService->masterRows[QStringLiteral("CustomerLookup")] = {
        {std::int32_t(5), QStringLiteral("First")},
        {std::int32_t(6), QStringLiteral("Other")},
        {std::int32_t(5), QStringLiteral("Second")}};
    const TClassAttribute customer =
        reference(QStringLiteral("Customer"), TMasterViewType::UseCache);
    const Error error = errorOf(
        [&] { cache.LoadMasterValues(QStringLiteral("SalesOrder"), collectionOf({customer})); });
    EXPECT_EQ(error.description(), QStringLiteral("Duplicated ID: <Second>"));
    EXPECT_EQ(errorSources().front(),
              QStringLiteral("DataCache::prv_LoadMasterValuesToCollection"));
    EXPECT_EQ(errorSources().back(), QStringLiteral("DataCache::LoadMasterValues"));
    // After the load fails nothing is kept for this attribute, so a later request fails as not
    // loaded.
    Common::ClearErrorCollection();
    EXPECT_EQ(errorOf([&] { cache.GetMasterValues(customer); }).description(),
              QStringLiteral("List not loaded: Customer"))
        << "a failed list is not kept";
}

TEST_F(DataCacheTest, RowsWithoutAWholeIdAndAValueAreRefused)
{
    struct Case
    {
        const char* title;
        QStringList columns;
        QList<Variant> row;
    };
    const QStringList both{QStringLiteral("ID"), QStringLiteral("Value")};
    // Each case breaks one requirement: a missing ID column, a missing Value column, or an ID that
    // is text, Null, or above the int32 maximum of 2147483647, as 3000000000 is.
    const Case cases[] = {
        {"no ID column", {QStringLiteral("Key"), QStringLiteral("Value")}, {1, "a"}},
        {"no Value column", {QStringLiteral("ID"), QStringLiteral("Caption")}, {1, "a"}},
        {"text ID", both, {QStringLiteral("abc"), "a"}},
        {"Null ID", both, {Variant::null(), "a"}},
        {"ID beyond 32 bits", both, {3000000000.0, "a"}},
    };
    const TClassAttribute dynamic = reference(QStringLiteral("Customer"), TMasterViewType::Dynamic);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Common::ClearErrorCollection();
        dataService->masterColumns = c.columns;
        dataService->masterRows[QStringLiteral("CustomerLookup")] = {c.row};
        EXPECT_EQ(errorOf([&] { cache.GetMasterValues(dynamic); }).description(),
                  QStringLiteral("Master list needs ID and Value."));
        EXPECT_EQ(errorSources().front(),
                  QStringLiteral("DataCache::prv_LoadMasterValuesToCollection"));
    }
}

TEST_F(DataCacheTest, DataServiceFailureIsRecordedAndRaised)
{
    // The data service throws this error on its next read. DataCache records its own two sources
    // and keeps the original description.
    dataService->masterFailure = Error(ErrorNumber::SystemError, QStringLiteral("Server gone"));
    const TClassAttribute dynamic = reference(QStringLiteral("Customer"), TMasterViewType::Dynamic);
    EXPECT_EQ(errorOf([&] { cache.GetMasterValues(dynamic); }).description(),
              QStringLiteral("Server gone"));
    EXPECT_EQ(errorSources(),
              QStringList({QStringLiteral("DataCache::prv_LoadMasterValuesToCollection"),
                           QStringLiteral("DataCache::GetMasterValues")}));
}

TEST_F(DataCacheTest, LoadWithoutAttributeCollectionFails)
{
    // A null attribute collection fails with TypeMismatch, recorded under LoadMasterValues.
    const Error error =
        errorOf([&] { cache.LoadMasterValues(QStringLiteral("SalesOrder"), nullptr); });
    EXPECT_EQ(error.number(), ErrorNumber::TypeMismatch);
    EXPECT_EQ(errorSources().back(), QStringLiteral("DataCache::LoadMasterValues"));
}

TEST_F(DataCacheTest, IsCreatedByProgId)
{
    // Creating through the factory by ProgID must produce a DataCache.
    const std::shared_ptr<QObject> created =
        ObjectFactory::create(QStringLiteral("KV_SystemData.DataCache"));
    EXPECT_NE(std::dynamic_pointer_cast<DataCache>(created), nullptr);
}

} // namespace
} // namespace kv::testing
