/*
 * Checks how MetaData builds its shared store from System.xml, the application's Information.xml,
 * its localisation and the declared includes. Appending includes add elements, while redefining
 * includes replace by key and move the element to the end. Several tests rewrite the fixture's
 * files in other encodings, with invalid bytes or with broken structure, then call Initialize to
 * check decoding, error text and that the earlier store survives a failed load. The last tests
 * compare the application checksum kept by CheckApplicationXML with what CalculateApplicationXML
 * reports.
 */
#include "EncodedText.h"
#include "FullControlPermissions.h"
#include "MetaDataFixture.h"

#include <CollectionW.h>
#include <Common.h>
#include <MetaDataStore.h>

#include <QFile>
#include <QRegularExpression>

namespace kv::testing {
namespace {

/// Names of the store's elements at a path, in document order.
QStringList storeNames(const char* path, const char* key)
{
    QStringList names;
    // Reads the shared store directly, so it sees every element, including repeated ones that
    // lookups skip.
    for (const pugi::xpath_node& node :
         detail::MetaDataStore::instance().document->select_nodes(path)) {
        names << QString::fromUtf8(node.node().attribute(key).value());
    }
    return names;
}

using MetaDataStoreTest = MetaDataFixture;

// Lookups see the merged store: strings from the framework, the localisation and both kinds of
// include, and settings from every file, with the main document winning. They also see classes,
// views and reports that only the system file, the localisation or an include defines.
TEST_F(MetaDataStoreTest, MergesFrameworkLocalisationAndIncludes)
{
    const struct
    {
        const char* key;
        const char* text;
    } strings[] = {
        {"ErrorMessageClassNotFound", "Class not found: "}, // framework
        {"LocalOnly", "local"},                             // localisation, appended
        {"Farewell", "Au revoir"},                          // localisation, redefined
        {"ExtraString", "extra"},                           // appending include
        {"Greeting", "Redefined"},                          // redefining include
    };
    for (const auto& s : strings)
        EXPECT_EQ(metaData().GetString(QString::fromLatin1(s.key)), QString::fromUtf8(s.text));

    const struct
    {
        const char* name;
        const char* value;
    } settings[] = {
        {"Shared", "from application"}, // the main document wins over every include
        {"SystemOnly", "S"},
        {"LocalSetting", "L"},
        {"ExtraSetting", "E"},
    };
    for (const auto& s : settings)
        EXPECT_EQ(metaData().GetSetting(QString::fromLatin1(s.name)), QString::fromUtf8(s.value));

    for (const char* name : {"SystemParameter", "FromLocalization", "ExtraClass", "BrandNew"})
        EXPECT_NO_THROW(metaData().GetClassProperties(QString::fromLatin1(name))) << name;
    EXPECT_NO_THROW(metaData().GetClassViewProperties(QStringLiteral("SystemParameterList")));
    EXPECT_NO_THROW(metaData().GetClassViewProperties(QStringLiteral("ExtraView")));
    EXPECT_NO_THROW(metaData().GetReportProperties(QStringLiteral("ExtraReport")));
}

/// The localisation with one Cyrillic string, in encoding, declared as declared.
QByteArray cyrillicLocalization(const char* encoding, const char* declared, bool bom)
{
    // The encoding attribute is left out when declared is null, so the reader must rely on the
    // byte order mark or the default.
    const QString text =
        QStringLiteral("<?xml version=\"1.0\"%1?>\n<MetaStorage><Strings>"
                       "<String Name=\"Farewell\" Value=\"До свидания, Ёжик\"/>"
                       "</Strings></MetaStorage>\n")
            .arg(declared ? QStringLiteral(" encoding=\"%1\"").arg(declared) : QString());
    return encodeAs(text, encoding, bom);
}

// ASSERT_TRUE in a void helper only returns from the helper, so the calling test carries on and
// fails later if the write did not happen.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Rewrites Localization.xml in each encoding and reloads. The Cyrillic value must decode the same
// whether the encoding is declared in any letter case, given by a byte order mark, or left to the
// UTF-8 default.
TEST_F(MetaDataStoreTest, FilesAreReadInTheirDeclaredEncoding)
{
    const QString path = applicationFile(QStringLiteral("Localization.xml"));
    const struct
    {
        const char* encoding;
        const char* declared;
        bool bom;
    } cases[] = {
        {"UTF-8", nullptr, false},
        {"UTF-8", "UTF-8", true},
        {"WINDOWS-1251", "windows-1251", false},
        {"WINDOWS-1251", "Windows-1251", false},
        {"KOI8-R", "koi8-r", false},
        {"UTF-16LE", "UTF-16", true},
        {"UTF-16BE", nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.encoding) + " declared " + (c.declared ? c.declared : "-"));
        const QByteArray bytes = cyrillicLocalization(c.encoding, c.declared, c.bom);
        // The Cyrillic text must not be plain UTF-8 in the other encodings.
        if (QByteArray(c.encoding) != "UTF-8") {
            ASSERT_FALSE(bytes.contains(QStringLiteral("свидания").toUtf8()));
        }
        writeBytes(path, bytes);
        ASSERT_NO_THROW(metaData().Initialize());
        EXPECT_EQ(metaData().GetString(QStringLiteral("Farewell")),
                  QStringLiteral("До свидания, Ёжик"));
    }
}

// Does the same for the main application file: a Hello string is inserted, the file's declaration
// is stripped, and a new one is prepended for each encoding.
TEST_F(MetaDataStoreTest, ApplicationFileIsReadInItsDeclaredEncoding)
{
    const QString path = applicationFile(QStringLiteral("Information.xml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    // The application's own string outside ASCII, four bytes long in UTF-8 included.
    const QString greeting = QStringLiteral("Здравствуй, мир");
    const qsizetype strings = text.indexOf(QStringLiteral("<Strings>"));
    ASSERT_GE(strings, 0);
    // 9 is the length of <Strings>, so the new String lands just inside the element.
    text.insert(strings + 9, QStringLiteral("<String Name=\"Hello\" Value=\"%1\"/>").arg(greeting));
    // Removes the file's own declaration so that only the one written below remains.
    text.remove(QRegularExpression(QStringLiteral("^<\\?xml[^>]*>")));
    const struct
    {
        const char* encoding;
        const char* declared;
        bool bom;
        QString suffix;
    } cases[] = {
        {"UTF-8", nullptr, false, QStringLiteral(" \U0001F600")},
        {"UTF-8", "UTF-8", true, {}},
        {"WINDOWS-1251", "windows-1251", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.encoding) + (c.bom ? " with mark" : ""));
        QString encoded = text;
        // Only the first UTF-8 case adds the character outside the Basic Multilingual Plane, which
        // Windows-1251 has no byte for.
        encoded.replace(greeting, greeting + c.suffix);
        const QString declaration =
            QStringLiteral("<?xml version=\"1.0\"%1?>\n")
                .arg(c.declared ? QStringLiteral(" encoding=\"%1\"").arg(c.declared) : QString());
        writeBytes(path, encodeAs(declaration + encoded, c.encoding, c.bom));
        ASSERT_NO_THROW(metaData().Initialize());
        EXPECT_EQ(metaData().GetString(QStringLiteral("Hello")), greeting + c.suffix);
        // Greeting must still come from the redefining include, so the includes are still merged
        // after the main file is re-encoded.
        EXPECT_EQ(metaData().GetString(QStringLiteral("Greeting")), QStringLiteral("Redefined"));
    }
}

// Each case writes bytes that are invalid for the file's encoding, or names an unknown encoding.
// The load must fail with a description that names the file and mentions the encoding.
TEST_F(MetaDataStoreTest, BytesInvalidInTheEncodingFailTheLoadNamingTheFile)
{
    const QString localization = applicationFile(QStringLiteral("Localization.xml"));
    const QString information = applicationFile(QStringLiteral("Information.xml"));
    const QByteArray utf8Head = "<?xml version=\"1.0\"?>\n<MetaStorage><Strings><String "
                                "Name=\"Farewell\" Value=\"";
    const QByteArray cp1251Head =
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<MetaStorage><Strings><String "
        "Name=\"Farewell\" Value=\"";
    const QByteArray tail = "\"/></Strings></MetaStorage>\n";
    const struct
    {
        const char* title;
        const QString& file;
        QByteArray bytes;
    } cases[] = {
        // Windows-1251 bytes in a file that declares nothing, so UTF-8.
        {"undeclared", localization, utf8Head + "\xC4\xEE \xF1\xE2" + tail},
        // 0x98 has no character in Windows-1251.
        {"windows-1251", localization, cp1251Head + "\xC4\xEE\x98" + tail},
        {"unknown encoding", localization,
         "<?xml version=\"1.0\" encoding=\"x-no-such\"?><MetaStorage/>"},
        {"application file", information, utf8Head + "\xFF" + tail},
        // UTF-8 forms that are not allowed: overlong, a surrogate, beyond U+10FFFF and a
        // sequence cut off by the end of the file.
        {"overlong", information, utf8Head + "\xC0\xAF" + tail},
        {"surrogate", information, utf8Head + "\xED\xA0\x80" + tail},
        {"beyond Unicode", information, utf8Head + "\xF4\x90\x80\x80" + tail},
        {"cut off", information, utf8Head + tail + "\xE2\x82"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        writeBytes(c.file, c.bytes);
        const Error error = errorOf([&] { metaData().Initialize(); });
        // The path is matched as a substring, so the check holds whatever text surrounds it.
        EXPECT_TRUE(error.description().contains(c.file)) << error.description().toStdString();
        EXPECT_TRUE(error.description().contains(QStringLiteral("encoding")))
            << error.description().toStdString();
        // Clears between cases so that each case's errors do not pile up in the collection.
        Common::ClearErrorCollection();
    }
}

TEST_F(MetaDataStoreTest, IncludeListIsSystemLocalisationThenTheDeclaredOnes)
{
    // Include declarations of included files are not merged.
    EXPECT_EQ(metaData().GetSettingsNameArray(QStringLiteral("Includes/Include"), true),
              (QStringList{"System", "Localization", "Extra", "Patch"}));
}

// With both Include elements removed, only System and Localization are merged: Greeting keeps the
// application's own Hello, and ExtraClass is gone.
TEST_F(MetaDataStoreTest, WithoutIncludesOnlySystemAndLocalisationAreMerged)
{
    const QString information = applicationFile(QStringLiteral("Information.xml"));
    replaceIn(information,
              QStringLiteral("<Include Name=\"Extra\" Type=\"MetaData\" Address=\"Extra.xml\"/>"),
              {});
    replaceIn(
        information,
        QStringLiteral(
            "<Include Name=\"Patch\" Type=\"MetaDataRedifinition\" Address=\"Redefine.xml\"/>"),
        {});
    metaData().Initialize();
    EXPECT_EQ(metaData().GetSettingsNameArray(QStringLiteral("Includes/Include"), true),
              (QStringList{"System", "Localization"}));
    EXPECT_EQ(metaData().GetString(QStringLiteral("Greeting")), QStringLiteral("Hello"));
    EXPECT_THROW(metaData().GetClassProperties(QStringLiteral("ExtraClass")), Error);
}

// Appending does not drop duplicates: Customer appears twice in the store, and GetClassProperties
// returns the first, whose caption is Customer.
TEST_F(MetaDataStoreTest, AppendingKeepsRepeatedClassesAndLookupsFindTheFirst)
{
    EXPECT_EQ(storeNames("/MetaStorage/Classes/Class", "Name").count(QStringLiteral("Customer")),
              2);
    EXPECT_EQ(metaData().GetClassProperties(QStringLiteral("Customer")).FormCaption,
              QStringLiteral("Customer"));
}

// Redefinition removes the earlier element with the same key and appends the new one, so Patched
// occurs once and, with BrandNew, ends the class list. Class views are redefined by ClassViewName
// in the same way.
TEST_F(MetaDataStoreTest, RedefinitionReplacesAndMovesToTheEnd)
{
    const QStringList classes = storeNames("/MetaStorage/Classes/Class", "Name");
    EXPECT_EQ(classes.count(QStringLiteral("Patched")), 1);
    EXPECT_EQ(classes.mid(classes.size() - 2), (QStringList{"Patched", "BrandNew"}));
    EXPECT_EQ(metaData().GetClassProperties(QStringLiteral("Patched")).FormCaption,
              QStringLiteral("new"));
    EXPECT_EQ(storeNames("/MetaStorage/ClassViews/ClassView", "ClassViewName").last(),
              QStringLiteral("Plain"));
    EXPECT_EQ(metaData().GetClassViewProperties(QStringLiteral("Plain")).Caption,
              QStringLiteral("Patched plain"));
}

// When one redefining file names Patched twice, only one store element is replaced. Both new
// elements end the list, and the lookup finds the earlier one, whose caption is new.
TEST_F(MetaDataStoreTest, RepeatedKeyInOneRedefinitionReplacesOnce)
{
    replaceIn(applicationFile(QStringLiteral("Redefine.xml")),
              QStringLiteral("<Class Name=\"BrandNew\"/>"),
              QStringLiteral("<Class Name=\"Patched\" FormCaption=\"newer\"/>"));
    metaData().Initialize();
    const QStringList classes = storeNames("/MetaStorage/Classes/Class", "Name");
    EXPECT_EQ(classes.mid(classes.size() - 2), (QStringList{"Patched", "Patched"}));
    EXPECT_EQ(metaData().GetClassProperties(QStringLiteral("Patched")).FormCaption,
              QStringLiteral("new"));
}

TEST_F(MetaDataStoreTest, MenuItemsOfIncludesJoinTheFirstMenu)
{
    // Items of menus from includes join the first menu, and no menu named Other can be found.
    EXPECT_EQ(metaData().GetMenuItems()->Keys(), (QStringList{"File", "Users", "ExtraItem"}));
    EXPECT_THROW(metaData().GetMenuItems(QStringLiteral("Other")), Error);
}

TEST_F(MetaDataStoreTest, EveryObjectSharesTheStore)
{
    // A fresh object reads the fixture's data, and resetForTests empties the store for it too.
    MetaData second;
    EXPECT_EQ(second.GetString(QStringLiteral("Greeting")), QStringLiteral("Redefined"));
    MetaData::resetForTests();
    EXPECT_THROW(second.GetString(QStringLiteral("Greeting")), Error);
}

TEST_F(MetaDataStoreTest, ReloadEmptiesTheSettingsCache)
{
    // Initialize drops the value cached in Common, so the next read returns the file's value.
    Common::setSystemSetting(QStringLiteral("Shared"), QStringLiteral("cached"));
    EXPECT_EQ(Common::SystemSetting(QStringLiteral("Shared")).toString(), QStringLiteral("cached"));
    metaData().Initialize();
    EXPECT_EQ(Common::SystemSetting(QStringLiteral("Shared")).toString(),
              QStringLiteral("from application"));
}

// Cycles UseConstraintNameAsMessage through values in System.xml. True in any letter case makes
// RaiseError replace the database text with the constraint name, and any other value leaves the
// text unchanged.
TEST_F(MetaDataStoreTest, ConstraintNamesBecomeMessagesWhenTheSettingSaysTrue)
{
    const QString database = QStringLiteral(
        "Violation of UNIQUE KEY constraint 'The name is taken'. Cannot insert duplicate key.");
    QString current = QStringLiteral("True");
    for (const auto& [value, translated] :
         {std::pair{"tRuE", true}, std::pair{"yes", false}, std::pair{"True", true}}) {
        const QString next = QString::fromLatin1(value);
        // current holds the value now in the file, so each replacement matches the previous edit.
        replaceIn(systemFile(),
                  QStringLiteral("\"UseConstraintNameAsMessage\" Value=\"") + current + u'"',
                  QStringLiteral("\"UseConstraintNameAsMessage\" Value=\"") + next + u'"');
        current = next;
        // Restamps the System.xml checksum, without which Initialize fails as in the
        // ChangedSystemFile row.
        stampSystemCrc();
        metaData().Initialize();
        Common::ClearErrorCollection();
        const Error e = errorOf([&] { Common::RaiseError(database, QStringLiteral("Save")); });
        EXPECT_EQ(e.description() == QStringLiteral("The name is taken"), translated) << value;
    }
}

// --- Load failures ------------------------------------------------------------------------

struct LoadFailure
{
    // Also names the test instance.
    const char* name;
    /// "app/<file>" or "start/System.xml".
    const char* file;
    /// Text replacements; none deletes the file.
    std::vector<std::pair<const char*, const char*>> edits;
    // Whether System.xml's checksum is rewritten after the edits, so that the load gets past the
    // checksum check to the failure the row is about.
    bool restampSystem;
    /// The innermost description; %A and %S stand for the two metadata folders.
    const char* description;
    // The expected innermost source.
    const char* source;
};

// Parameterised over LoadFailure rows. expand and path turn a row's placeholders and prefixes into
// the fixture's real folders and files.
class MetaDataLoadFailureTest : public MetaDataFixture,
                                public ::testing::WithParamInterface<LoadFailure>
{
protected:
    QString expand(const char* text) const
    {
        // The folder is taken from a dummy file name, so that file need not exist.
        const QString application = QFileInfo(applicationFile(QStringLiteral("x"))).absolutePath();
        const QString start = QFileInfo(systemFile()).absolutePath();
        return QString::fromUtf8(text)
            .replace(QStringLiteral("%A"), application)
            .replace(QStringLiteral("%S"), start);
    }
    QString path(const char* file) const
    {
        const QString name = QString::fromLatin1(file);
        if (name.startsWith(QStringLiteral("start/")))
            return systemFile();
        // mid(4) drops the app/ prefix: for example, app/Extra.xml becomes Extra.xml.
        return applicationFile(name.mid(4));
    }
};

// Each row damages one file and reloads. The outer description must wrap the innermost text
// between a fixed prefix and the application file name. The Greeting lookup afterwards shows that
// the previously loaded store is still in place.
TEST_P(MetaDataLoadFailureTest, RaisesWithTextAndSourceAndKeepsThePreviousStore)
{
    const LoadFailure& c = GetParam();
    const QString file = path(c.file);
    // A row without edits means the file is deleted instead.
    if (c.edits.empty()) {
        ASSERT_TRUE(QFile::remove(file));
    }
    for (const auto& [from, to] : c.edits)
        replaceIn(file, QString::fromUtf8(from), QString::fromUtf8(to));
    if (c.restampSystem)
        stampSystemCrc();
    Common::ClearErrorCollection();

    const Error e = errorOf([&] { metaData().Initialize(); });
    const QString inner = expand(c.description);
    EXPECT_EQ(e.description(), QStringLiteral("XML Parsing problem: 10:") + inner +
                                   QStringLiteral("\r\nWhile load XMLFile: ") +
                                   applicationFile(QStringLiteral("Information.xml")));
    EXPECT_EQ(e.source(), QStringLiteral("MetaData::Initialize"));
    EXPECT_EQ(innermostSource(), QString::fromLatin1(c.source));
    EXPECT_EQ(metaData().GetString(QStringLiteral("Greeting")), QStringLiteral("Redefined"));
}

// In some rows the file named in the message differs from the file edited. A missing Reports
// section in Information.xml is expected to be reported against System.xml, and a Class without
// Name there is expected to be reported through Redefine.xml while Patched is looked up.
const LoadFailure loadFailures[] = {
    {"MissingApplicationFile",
     "app/Information.xml",
     {},
     false,
     "Error to loading file: %A/Information.xml",
     "Initialize"},
    {"MalformedApplicationFile",
     "app/Information.xml",
     {{"<Strings>", "<Strings"}},
     false,
     "Error to loading file: %A/Information.xml",
     "Initialize"},
    {"MissingSystemFile",
     "start/System.xml",
     {},
     false,
     "Error to loading file: %S/System.xml",
     "prv_CheckSystemXMLCRC"},
    {"ChangedSystemFile",
     "start/System.xml",
     {{"from system", "from systen"}},
     false,
     "System CRC not correct, please don't change system.xml!",
     "prv_CheckSystemXMLCRC"},
    {"SystemFileWithoutCrc",
     "start/System.xml",
     {{"Name=\"CRC\"", "Name=\"Checksum\""}},
     false,
     "Setting not found: <CRC>",
     "GetSetting"},
    {"MissingConstraintSetting",
     "start/System.xml",
     {{"UseConstraintNameAsMessage", "SomethingElse"}},
     true,
     "Setting not found: <UseConstraintNameAsMessage>",
     "GetSetting"},
    {"MissingLocalisation",
     "app/Localization.xml",
     {},
     false,
     "Failed to loading file: %A/Localization.xml File name = %A/Localization.xml",
     "prv_LoadXMLIncludes"},
    {"EmptyAddress",
     "app/Information.xml",
     {{"Address=\"Extra.xml\"", "Address=\" \""}},
     false,
     "XML attribute not found or is empty. Section:Includes/Include Attribute: Address File "
     "name = %A/ ",
     "prv_LoadXMLIncludes"},
    {"MissingInclude",
     "app/Information.xml",
     {{"Redefine.xml", "Nowhere.xml"}},
     false,
     "Failed to loading file: %A/Nowhere.xml File name = %A/Nowhere.xml",
     "prv_LoadXMLIncludes"},
    {"MalformedInclude",
     "app/Extra.xml",
     {{"</Strings>", "</Strings"}},
     false,
     "Failed to loading file: %A/Extra.xml File name = %A/Extra.xml",
     "prv_LoadXMLIncludes"},
    {"IncludeWithoutName",
     "app/Information.xml",
     {{"Include Name=\"Extra\"", "Include Title=\"Extra\""}},
     false,
     "XML attribute not found: Name, Value:  File name = %A/Information.xml",
     "MetaData::prv_GetXMLNodeByAttributeValue"},
    {"ApplicationFileWithoutStrings",
     "app/Information.xml",
     {{"<String Name=\"Greeting\" Value=\"Hello\"/>", ""},
      {"<String Name=\"Farewell\" Value=\"Bye\"/>", ""},
      {"<Strings>", ""},
      {"</Strings>", ""}},
     false,
     "XML node not found: /MetaStorage/Strings File name = %A/Information.xml",
     "prv_AppendNodes"},
    {"ApplicationFileWithoutReports",
     "app/Information.xml",
     {{"<Reports>", "<Reportz>"}, {"</Reports>", "</Reportz>"}},
     false,
     "XML node not found: /MetaStorage/Reports File name = %S/System.xml",
     "prv_AppendNodes"},
    {"RedefinedListWithoutKey",
     "app/Information.xml",
     {{"<Class Name=\"Customer\"/>", "<Class Title=\"Customer\"/>"}},
     false,
     "XML attribute not found: Name, Value: Patched File name = %A/Redefine.xml",
     "MetaData::prv_GetXMLNodeByAttributeValue"},
};

// The row's name field names each instance.
INSTANTIATE_TEST_SUITE_P(Cases, MetaDataLoadFailureTest, ::testing::ValuesIn(loadFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Application checksum ------------------------------------------------------------------

TEST_F(MetaDataStoreTest, CheckKeepsTheChecksumForTheDeveloper)
{
    // With the checksum not required, CheckApplicationXML passes and keeps the checksum it
    // computed. A later in-memory edit changes the computed value, yet CalculateApplicationXML
    // still reports the kept value, at Message significance.
    setCrcRequired(false);
    const QString expected = metaData().applicationCrc().computed;
    EXPECT_EQ(metaData().applicationCrc().computed, expected);
    ASSERT_NO_THROW(metaData().CheckApplicationXML());
    // The sum kept is of the metadata as checked, not as edited in memory since.
    TClassView view = metaData().GetClassViewProperties(QStringLiteral("Plain"));
    view.Query.SelectPart = QStringLiteral("SELECT 1");
    metaData().SetClassViewQueryParts(view);
    ASSERT_NE(metaData().applicationCrc().computed, expected);
    Common::ClearErrorCollection();
    const Error e = errorOf([&] { metaData().CalculateApplicationXML(); });
    EXPECT_EQ(e.description(), QStringLiteral("Application CRC: ") + expected);
    EXPECT_EQ(e.significance(), Message);
    EXPECT_EQ(innermostSource(), QStringLiteral("CalculateApplicationXML"));
}

TEST_F(MetaDataStoreTest, AReloadKeepsTheChecksumOfTheMetadataChecked)
{
    // A reload from changed files also leaves the kept checksum alone.
    setCrcRequired(false);
    const QString expected = metaData().applicationCrc().computed;
    ASSERT_NO_THROW(metaData().CheckApplicationXML());
    replaceIn(applicationFile(QStringLiteral("Redefine.xml")), QStringLiteral("Patched plain"),
              QStringLiteral("Patched again"));
    metaData().Initialize();
    ASSERT_NE(metaData().applicationCrc().computed, expected);
    EXPECT_EQ(errorOf([&] { metaData().CalculateApplicationXML(); }).description(),
              QStringLiteral("Application CRC: ") + expected);
}

TEST_F(MetaDataStoreTest, MatchingChecksumPassesOnceAndTheSecondCheckFails)
{
    // The stamped CRC matches, so the first check passes and removes the CRC setting, and the
    // second check throws.
    stampApplicationCrc();
    setCrcRequired(true);
    const QString stored = metaData().GetSetting(QStringLiteral("CRC"));
    EXPECT_EQ(stored, metaData().applicationCrc().computed);
    ASSERT_NO_THROW(metaData().CheckApplicationXML());
    // The check took the value out of the store.
    EXPECT_EQ(metaData().GetSetting(QStringLiteral("CRC")), QString());
    EXPECT_EQ(errorOf([&] { metaData().CalculateApplicationXML(); }).description(),
              QStringLiteral("Application CRC: ") + stored);
    EXPECT_THROW(metaData().CheckApplicationXML(), Error);
}

TEST_F(MetaDataStoreTest, MismatchFailsForAnOrdinaryUser)
{
    // Without a matching CRC, an ordinary user gets an error naming Information.xml and no dialog.
    // Nothing is kept, so the report has an empty value.
    setCrcRequired(true);
    Common::ClearErrorCollection();
    const Error e = errorOf([&] { metaData().CheckApplicationXML(); });
    EXPECT_EQ(e.description(), QStringLiteral("Failed to check file: ") +
                                   applicationFile(QStringLiteral("Information.xml")));
    EXPECT_EQ(innermostSource(), QStringLiteral("prv_CheckApplicationXML"));
    EXPECT_TRUE(m_dialogs.messages().isEmpty());
    EXPECT_EQ(errorOf([&] { metaData().CalculateApplicationXML(); }).description(),
              QStringLiteral("Application CRC: "));
}

TEST_F(MetaDataStoreTest, MismatchOnlyWarnsAUserWithFullControl)
{
    // The full-control registration turns the mismatch into a single warning dialog instead of an
    // error.
    const FullControlPermissions::Registration permissions(true);
    setCrcRequired(true);
    EXPECT_NO_THROW(metaData().CheckApplicationXML());
    ASSERT_EQ(m_dialogs.messages().size(), 1);
    EXPECT_EQ(m_dialogs.messages().front().text,
              QStringLiteral("The checksum of the application metadata is not correct: the "
                             "files were changed after it was written."));
}

TEST_F(MetaDataStoreTest, OneChangedCharacterOfTheApplicationBreaksTheChecksum)
{
    // One changed character in an included file after stamping makes the check throw, so the
    // includes count in the checksum.
    stampApplicationCrc();
    setCrcRequired(true);
    replaceIn(applicationFile(QStringLiteral("Extra.xml")), QStringLiteral("Value=\"extra\""),
              QStringLiteral("Value=\"extrb\""));
    metaData().Initialize();
    EXPECT_THROW(metaData().CheckApplicationXML(), Error);
}

} // namespace
} // namespace kv::testing
