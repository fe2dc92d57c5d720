/*
 * Tests ErrorCollection on its own, without Common. It covers turning database error texts into
 * user messages, spotting phrases that mean the system is unavailable, the chain text, reuse of a
 * saved last error, and backing up and restoring records. Each test builds its own collection
 * through makeCollection.
 */
#include <ErrorCollection.h>

#include <gtest/gtest.h>

#include <memory>

using kv::Variant;
using kv::detail::ErrorCollection;

namespace {

// The lookup answers the two message keys the collection asks for and gives an empty string for
// any other key. The flag decides whether database texts become user messages.
std::unique_ptr<ErrorCollection> makeCollection(bool translate)
{
    auto errors = std::make_unique<ErrorCollection>([](const QString& key) {
        if (key == QLatin1String("ErrorMessageValueCantBeNull"))
            return QStringLiteral("Value can't be empty:");
        if (key == QLatin1String("ErrorMessageSystemUnavailable"))
            return QStringLiteral("System unavailable, call support");
        return QString();
    });
    errors->setTranslates(translate);
    return errors;
}

// A raw database error text and the message expected from it once translation is on.
struct TranslationCase
{
    const char* description;
    const char* translated;
};

// Most patterns keep only the quoted constraint or index name, in single or double quotes. The
// NULL insert case instead gives the ErrorMessageValueCantBeNull text, a space and the column
// name, Login.
const TranslationCase translationCases[] = {
    {"Violation of UNIQUE KEY constraint 'Login must be unique'. Cannot insert duplicate key in "
     "object 'dbo.UserInfo'.",
     "Login must be unique"},
    {"DELETE statement conflicted with COLUMN REFERENCE constraint 'Role is in use'. The conflict "
     "occurred in database 'kv', table 'UserRoleLink', column 'RoleID'.",
     "Role is in use"},
    {"DELETE statement conflicted with COLUMN SAME TABLE REFERENCE constraint 'Has children'.",
     "Has children"},
    {"The DELETE statement conflicted with the REFERENCE constraint \"User has sessions\". The "
     "conflict occurred in database \"kv\", table \"dbo.Session\", column 'UserID'.",
     "User has sessions"},
    {"The DELETE statement conflicted with the SAME TABLE REFERENCE constraint \"Parent row\".",
     "Parent row"},
    {"Cannot insert the value NULL into column 'Login', table 'kv.dbo.UserInfo'; column does not "
     "allow nulls. INSERT fails.",
     "Value can't be empty: Login"},
    {"Cannot insert duplicate key row in object 'dbo.ObjectLock' with unique index "
     "'Object is locked'.",
     "Object is locked"},
};

// With translation on, each text becomes its user message and SystemCritical becomes UserCritical.
// With it off, both the text and the significance stay as given.
TEST(ErrorCollectionTest, DatabaseErrorsBecomeUserMessagesOnlyWithTheSwitchOn)
{
    for (const TranslationCase& c : translationCases) {
        const QString description = QString::fromUtf8(c.description);
        const auto on = makeCollection(true);
        const auto translated = on->translate(description, kv::SystemCritical);
        EXPECT_EQ(translated.description, QString::fromUtf8(c.translated)) << c.description;
        EXPECT_EQ(translated.significance, kv::UserCritical) << c.description;

        const auto off = makeCollection(false);
        const auto kept = off->translate(description, kv::SystemCritical);
        EXPECT_EQ(kept.description, description);
        EXPECT_EQ(kept.significance, kv::SystemCritical);
    }
}

// No match without a quoted name, in lower case, or for an unknown phrase: the text and
// significance stay as given.
TEST(ErrorCollectionTest, TextsWithoutTheQuotedNameOrRuleStayAsTheyAre)
{
    const auto errors = makeCollection(true);
    const char* unchanged[] = {
        "Violation of UNIQUE KEY constraint without quotes",
        "Cannot insert duplicate key row in object 'dbo.T' with unique index",
        "violation of unique key constraint 'lower case'",
        "Some other failure 'quoted'",
    };
    for (const char* text : unchanged) {
        const auto t = errors->translate(QString::fromUtf8(text), kv::Message);
        EXPECT_EQ(t.description, QString::fromUtf8(text));
        EXPECT_EQ(t.significance, kv::Message);
    }
}

// add translates only a string description. The integer 7 is stored as "7" with its significance,
// while the UNIQUE KEY text becomes "U" with UserCritical.
TEST(ErrorCollectionTest, OnlyAStringDescriptionIsTranslated)
{
    const auto errors = makeCollection(true);
    errors->add(Variant(std::int32_t(7)), Variant("Src"), kv::SystemCritical, false);
    errors->add(Variant("Violation of UNIQUE KEY constraint 'U'"), Variant("Src"),
                kv::SystemCritical, false);
    const auto records = errors->records();
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].Description, "7");
    EXPECT_EQ(records[0].Significance, kv::SystemCritical);
    EXPECT_EQ(records[1].Description, "U");
    EXPECT_EQ(records[1].Significance, kv::UserCritical);
}

// Each phrase is found after a prefix, so it need not start the text. Lower-case "type mismatch"
// and "Method 'Foo' failed" do not match.
TEST(ErrorCollectionTest, SystemUnavailablePhrasesCompareWithCase)
{
    const char* phrases[] = {
        "Make sure you are using the version of the control that was provided with your "
        "application",
        "Object variable or With block variable not set",
        "ActiveX component can't create object",
        "Application-defined or object-defined error",
        "Automation error",
        "Cannot create object with ProgID X",
        "DLL or one of its dependencies not correctly registered",
        "Invalid procedure call or argument",
        "Method \"~\" of object \"~\" failed",
        "Unexpected error",
        "Type mismatch",
        "Failed to load control.",
    };
    for (const char* phrase : phrases)
        EXPECT_TRUE(
            ErrorCollection::isSystemUnavailable(QStringLiteral("x ") + QString::fromUtf8(phrase)))
            << phrase;
    EXPECT_FALSE(ErrorCollection::isSystemUnavailable(QStringLiteral("type mismatch")));
    EXPECT_FALSE(ErrorCollection::isSystemUnavailable(QStringLiteral("Method 'Foo' failed")));
}

// Adding a system-unavailable text as SystemCritical to an empty collection puts an
// ErrorMessageSystemUnavailable record with an empty source ahead of it, giving two records. As
// UserCritical or Message, only the record itself is added. After an earlier SystemCritical record
// no extra record appears, so the count is again two.
TEST(ErrorCollectionTest, TheUnavailableRecordComesOnlyBeforeAFirstSystemCriticalRecord)
{
    const struct
    {
        bool earlierRecord;
        kv::TErrorSignificance significance;
        int expectedCount;
    } cases[] = {
        {false, kv::SystemCritical, 2},
        {false, kv::UserCritical, 1},
        {false, kv::Message, 1},
        {true, kv::SystemCritical, 2},
    };
    for (const auto& c : cases) {
        const auto errors = makeCollection(false);
        if (c.earlierRecord)
            errors->add(Variant("first"), Variant("A"), kv::SystemCritical, false);
        errors->add(Variant("Type mismatch"), Variant("B"), c.significance, false);
        const auto records = errors->records();
        ASSERT_EQ(records.size(), c.expectedCount);
        // Contents are checked only where the extra record was inserted.
        if (!c.earlierRecord && c.expectedCount == 2) {
            EXPECT_EQ(records[0].Description, "System unavailable, call support");
            EXPECT_EQ(records[0].Source, "");
            EXPECT_EQ(records[1].Description, "Type mismatch");
        }
    }
}

// Each record gives an S line for its source, and a D line only when its description differs from
// the record before it; the lines are joined by CR LF. The first D line has one space after the
// colon, later lines two. Here "Disk full" shows once for A and B, then "Save failed" for C, then
// "Disk full" again because it changed. A missing source gives an empty S line.
TEST(ErrorCollectionTest, ChainTextRepeatsOnlyChangedDescriptions)
{
    const auto errors = makeCollection(false);
    errors->add(Variant("Disk full"), Variant("A::x"), kv::SystemCritical, false);
    errors->add(Variant("Disk full"), Variant("B::y"), kv::SystemCritical, false);
    errors->add(Variant("Save failed"), Variant("C::z"), kv::SystemCritical, false);
    errors->add(Variant("Disk full"), Variant::missing(), kv::SystemCritical, false);
    EXPECT_EQ(errors->chainText(), "D: Disk full\r\nS:  A::x\r\nS:  B::y\r\nD:  Save failed\r\n"
                                   "S:  C::z\r\nD:  Disk full\r\nS:  ");
    // After clear the chain is an empty string.
    errors->clear();
    EXPECT_EQ(errors->chainText(), "");
}

// saveLastError adds no record. The next add with description and source both missing takes the
// saved pair, translated because the switch is on, and uses it up. The second such add therefore
// stores empty texts with the significance given.
TEST(ErrorCollectionTest, LastErrorIsUsedOnceWhenDescriptionAndSourceAreMissing)
{
    const auto errors = makeCollection(true);
    errors->saveLastError(QStringLiteral("Violation of UNIQUE KEY constraint 'Taken'"),
                          QStringLiteral("M::P"));
    EXPECT_EQ(errors->count(), 0);
    errors->add(Variant::missing(), Variant::missing(), kv::SystemCritical, false);
    errors->add(Variant::missing(), Variant::missing(), kv::SystemCritical, false);
    const auto records = errors->records();
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].Description, "Taken");
    EXPECT_EQ(records[0].Source, "M::P");
    EXPECT_EQ(records[0].Significance, kv::UserCritical);
    EXPECT_EQ(records[1].Description, "");
    EXPECT_EQ(records[1].Source, "");
    EXPECT_EQ(records[1].Significance, kv::SystemCritical);
}

// restore brings back the records saved by backUp, with each field kept, in place of those added
// since. A second restore after that throws.
TEST(ErrorCollectionTest, BackUpAndRestoreKeepTheChain)
{
    const auto errors = makeCollection(false);
    errors->add(Variant("one"), Variant("A"), kv::UserCritical, true);
    errors->add(Variant("two"), Variant("B"), kv::Message, false);
    errors->backUp();
    errors->clear();
    errors->add(Variant("other"), Variant("C"), kv::UserCritical, false);
    errors->restore();
    const auto records = errors->records();
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].Description, "one");
    EXPECT_TRUE(records[0].IsDBConnectionError);
    EXPECT_EQ(records[1].Significance, kv::Message);
    // Keys keep counting from the restored records.
    errors->add(Variant("three"), Variant("D"), kv::UserCritical, false);
    EXPECT_EQ(errors->count(), 3);
    EXPECT_THROW(errors->restore(), kv::Error);
}

} // namespace
