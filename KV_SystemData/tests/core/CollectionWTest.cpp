/*
 * Checks CollectionW, an ordered collection whose lookups take either a 1-based position or a
 * string key matched after trimming and without case. Each test fills a collection with Add,
 * changes it, and compares Keys(), keyAt() or Item() with the order it expects; failures surface
 * as kv::Error, mostly number 10.
 */
#include <CollectionW.h>
#include <Error.h>

#include <gtest/gtest.h>

#include <functional>

using kv::CollectionW;
using kv::Variant;

namespace {

// Returns the kv::Error that fn throws, or an error numbered 0 when fn throws nothing, so a
// missing throw fails checks for error 10 or a named number.
kv::Error errorOf(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const kv::Error& e) {
        return e;
    }
    return kv::Error(0, {});
}

void fillABC(CollectionW& c)
{
    c.Add(Variant("first"), Variant("a"));
    c.Add(Variant("second"), Variant("b"));
    c.Add(Variant("third"), Variant("c"));
}

TEST(CollectionWTest, NumericArgumentsArePositionsUnlessIndexedByString)
{
    CollectionW c;
    fillABC(c);
    // By default numbers and numeric strings are positions: "3", 1 and 2.0 fall within 1..3, while
    // 0, 4 and 1e12 do not.
    EXPECT_TRUE(c.Exist(Variant("3")));
    EXPECT_TRUE(c.Exist(Variant(std::int32_t(1))));
    EXPECT_FALSE(c.Exist(Variant(std::int32_t(0))));
    EXPECT_FALSE(c.Exist(Variant(std::int32_t(4))));
    EXPECT_FALSE(c.Exist(Variant(1e12)));
    EXPECT_EQ(c.Item(Variant(2.0)).toString(), "second");

    // With the string index type "3" is only a key, so once "numbered" is stored under it at
    // position 4, even the integer 3 finds it instead of position 3.
    c.setIndexType(kv::StringTypeIndex);
    EXPECT_FALSE(c.Exist(Variant("3")));
    c.Add(Variant("numbered"), Variant("3"));
    EXPECT_EQ(c.Item(Variant("3")).toString(), "numbered");
    EXPECT_EQ(c.Item(Variant(std::int32_t(3))).toString(), "numbered");

    c.setIndexType(kv::IntegerTypeIndex);
    EXPECT_TRUE(c.Exist(Variant(std::int32_t(4))));
    const kv::Error e = errorOf([&] { c.Exist(Variant("a")); });
    EXPECT_EQ(e.source(), "CollectioW::Exist");
    EXPECT_EQ(e.description(), "Unknown error!");
}

TEST(CollectionWTest, KeysCompareTrimmedAndWithoutCase)
{
    CollectionW c;
    c.Add(Variant(1.0), Variant("Name"));
    EXPECT_TRUE(c.Exist(Variant("  nAME ")));
    EXPECT_EQ(c.Item(Variant(" NAME")).toDouble(), 1.0);
    // A key that differs only in case is a duplicate: error 10 with an empty source, and the first
    // spelling stays.
    const kv::Error e = errorOf([&] { c.Add(Variant(2.0), Variant("NAME")); });
    EXPECT_EQ(e.number(), 10);
    EXPECT_EQ(e.source(), "");
    EXPECT_EQ(e.description(), "Item with key <NAME> already exist.");
    EXPECT_EQ(c.Keys(), QStringList{"Name"});
}

TEST(CollectionWTest, KeysOutsideAsciiAndWithTabsFoldLikeOthers)
{
    CollectionW c;
    c.Add(Variant(1.0), Variant(QStringLiteral("\u0418\u043c\u044f")));
    c.Add(Variant(2.0), Variant(QStringLiteral("\tCode\n")));
    c.Add(Variant(3.0), Variant(QStringLiteral("stra\u00dfe")));
    // Lookups in other case with extra surrounding whitespace, non-ASCII characters included,
    // still match, but whitespace inside a key does not.
    EXPECT_EQ(c.Item(Variant(QStringLiteral("\u0438\u041c\u042f"))).toDouble(), 1.0);
    EXPECT_EQ(c.Item(Variant(QStringLiteral("cODE"))).toDouble(), 2.0);
    EXPECT_EQ(c.Item(Variant(QStringLiteral("\u00a0STRASSE "))).toDouble(), 3.0);
    EXPECT_FALSE(c.Exist(Variant(QStringLiteral("Co de"))));
}

TEST(CollectionWTest, ManyRemovalsLeaveEveryOtherKeyFindable)
{
    constexpr int count = 5000;
    CollectionW c;
    for (int i = 0; i < count; ++i)
        c.Add(Variant(std::int32_t(i)), Variant(QStringLiteral("Key%1").arg(i)));
    // Scattered removals shuffle the key index the most.
    for (int i = 0; i < count; ++i) {
        // Worked example: i = 1 gives k = 2919, a multiple of 3, which stays; i = 2 gives 838,
        // which is removed under a key spelled in other case.
        const int k = (i * 7919) % count;
        if (k % 3 != 0)
            c.Remove(Variant(QStringLiteral("kEY%1").arg(k)));
    }
    // (5000 + 2) / 3 = 1667 is the count of multiples of 3 from 0 to 4998, so this holds only if
    // each key not divisible by 3 was removed exactly once.
    ASSERT_EQ(c.Count(), (count + 2) / 3);
    for (int i = 0; i < count; ++i) {
        const Variant key(QStringLiteral("KEY%1").arg(i));
        ASSERT_EQ(c.Exist(key), i % 3 == 0) << i;
        if (i % 3 == 0) {
            EXPECT_EQ(c.Item(key).toLong(), i);
        }
    }
    // Survivors run Key0, Key3, Key6, so position 2 is Key3; Key1 is gone, so "key1" can be added
    // before position 1.
    EXPECT_EQ(c.keyAt(2), "Key3");
    c.Add(Variant(std::int32_t(-1)), Variant("key1"), Variant(std::int32_t(1)));
    EXPECT_EQ(c.Item(std::int32_t(1)).toLong(), -1);
    EXPECT_EQ(c.Item(Variant("Key1")).toLong(), -1);
}

TEST(CollectionWTest, RemovalsByPositionAndNewItemsKeepOrderAndKeys)
{
    constexpr int count = 300;
    CollectionW c;
    QStringList expected;
    for (int i = 0; i < count; ++i) {
        const QString key = QStringLiteral("\u041a\u043b\u044e\u0447%1").arg(i);
        c.Add(Variant(std::int32_t(i)), Variant(key));
        expected << key;
    }
    // Removing from the front, the middle and the end, then adding as many again near the
    // front: the places freed are taken again.
    for (int round = 0; round < 3; ++round) {
        for (int step = 0; step < 3; ++step) {
            // Round 0 trace: from 300 items, position 1 goes, then 299 / 2 = 149, then the last,
            // 298, leaving 297.
            const int position = step == 0 ? 1 : step == 1 ? c.Count() / 2 : c.Count();
            c.Remove(Variant(std::int32_t(position)));
            expected.removeAt(position - 1);
        }
        for (int k = 0; k < 3; ++k) {
            const QString key = QStringLiteral("New%1-%2").arg(round).arg(k);
            // The third argument is the place to insert before, so each new key lands at position
            // 2, which is insert(1) in the 0-based list.
            c.Add(Variant(key), Variant(key), Variant(std::int32_t(2)));
            expected.insert(1, key);
        }
    }
    EXPECT_EQ(c.Keys(), expected);
    for (int i = 0; i < expected.size(); ++i) {
        const Variant folded(expected[i].toUpper());
        ASSERT_TRUE(c.Exist(folded)) << expected[i].toStdString();
        EXPECT_EQ(c.keyAt(i + 1), expected[i]);
    }
    EXPECT_EQ(c.Item(Variant(QStringLiteral("new2-0"))).toString(), "New2-0");
}

TEST(CollectionWTest, MissingItemsRaiseTheNotExistError)
{
    CollectionW c;
    fillABC(c);
    // A missing key, a position past the end and a null index all raise error 10 with the same
    // description prefix.
    for (const Variant& index : {Variant("zz"), Variant(std::int32_t(9)), Variant::null()}) {
        const kv::Error e = errorOf([&] { c.Item(index); });
        EXPECT_EQ(e.number(), 10);
        EXPECT_TRUE(e.description().startsWith("Item with key or index<")) << e.what();
    }
    EXPECT_EQ(errorOf([&] { c.Item(Variant("zz")); }).description(),
              "Item with key or index<zz> not exist.");
    EXPECT_EQ(errorOf([&] { c.Remove(Variant("zz")); }).number(), 10);
    EXPECT_EQ(c.Count(), 3);
}

TEST(CollectionWTest, AddPlacesBeforeOrAfterAKeyOrPosition)
{
    CollectionW c;
    fillABC(c);
    // The third argument inserts before a key or position, the fourth after one: x before b, y
    // after position 1, z before position 1.
    c.Add(Variant("x"), Variant("x"), Variant("b"));
    c.Add(Variant("y"), Variant("y"), Variant::missing(), Variant(std::int32_t(1)));
    c.Add(Variant("z"), Variant("z"), Variant(std::int32_t(1)));
    EXPECT_EQ(c.Keys(), QStringList({"z", "a", "y", "x", "b", "c"}));
    // An unknown key to insert before raises 10, both places at once raise InvalidProcedureCall,
    // and neither call adds w.
    EXPECT_EQ(errorOf([&] { c.Add(Variant(), Variant("w"), Variant("q")); }).number(), 10);
    EXPECT_EQ(errorOf([&] { c.Add(Variant(), Variant("w"), Variant("a"), Variant("b")); }).number(),
              kv::ErrorNumber::InvalidProcedureCall);
    EXPECT_FALSE(c.Exist(Variant("w")));
}

TEST(CollectionWTest, GeneratedKeysStartWithKeyAndStayUnique)
{
    CollectionW c;
    for (int i = 0; i < 3000; ++i)
        c.Add(Variant(std::int32_t(i)));
    ASSERT_EQ(c.Count(), 3000);
    for (const QString& key : c.Keys())
        ASSERT_TRUE(key.startsWith("key")) << key.toStdString();
}

TEST(CollectionWTest, ItemLetKeepsPositionAndRejectsNumericIndex)
{
    CollectionW c;
    fillABC(c);
    // setItem replaces the value under a key without moving it; a numeric index is refused with
    // TypeMismatch.
    c.setItem(Variant("B"), Variant("replaced"));
    EXPECT_EQ(c.Keys(), QStringList({"a", "b", "c"}));
    EXPECT_EQ(c.Item(Variant(std::int32_t(2))).toString(), "replaced");
    EXPECT_EQ(c.Item(Variant(std::int32_t(3))).toString(), "third");
    EXPECT_EQ(errorOf([&] { c.setItem(Variant(std::int32_t(2)), Variant()); }).number(),
              kv::ErrorNumber::TypeMismatch);
    EXPECT_EQ(errorOf([&] { c.setItem(Variant("nope"), Variant()); }).number(), 10);
}

TEST(CollectionWTest, RemoveMoveClearAndIterate)
{
    CollectionW c;
    fillABC(c);
    // Move takes Add's before and after places: c moves before a, then position 1, now c, moves
    // after b.
    c.Move(Variant("c"), Variant("a"));
    EXPECT_EQ(c.Keys(), QStringList({"c", "a", "b"}));
    c.Move(Variant(std::int32_t(1)), Variant::missing(), Variant("b"));
    EXPECT_EQ(c.Keys(), QStringList({"a", "b", "c"}));
    c.Remove(Variant(std::int32_t(2)));
    EXPECT_EQ(c.Keys(), QStringList({"a", "c"}));
    EXPECT_FALSE(c.Exist(Variant("b")));
    QStringList values;
    for (const Variant& v : c)
        values << v.toString();
    EXPECT_EQ(values, QStringList({"first", "third"}));
    EXPECT_EQ(c.keyAt(2), "c");
    c.Clear();
    EXPECT_EQ(c.Count(), 0);
    EXPECT_FALSE(c.Exist(Variant("a")));
    c.Add(Variant(), Variant("a"));
    EXPECT_EQ(c.Count(), 1);
}

TEST(CollectionWTest, ObjectsAndRecordsComeBackAsStored)
{
    struct Record
    {
        QString name;
    };
    CollectionW c;
    auto child = std::make_shared<CollectionW>();
    c.Add(Variant(child), Variant("child"));
    c.Add(Variant::fromRecord(Record{"r"}), Variant("record"));
    // An object comes back as the same shared pointer; record<T> unwraps a stored record and
    // raises TypeMismatch for an item holding an object.
    EXPECT_EQ(c.Item(Variant("child")).toObject<CollectionW>(), child);
    EXPECT_EQ(c.record<Record>(Variant("record")).name, "r");
    EXPECT_EQ(errorOf([&] { c.record<Record>(Variant("child")); }).number(),
              kv::ErrorNumber::TypeMismatch);
}

} // namespace
