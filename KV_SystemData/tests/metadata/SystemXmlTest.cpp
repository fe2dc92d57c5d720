// Structure of the framework metadata file System.xml, read with pugixml alone so that a
// broken file is reported here even while the loader itself is failing.

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <map>
#include <string>

namespace {

// Builds a path inside the resources folder that sits three levels above KV_TEST_DATA_DIR. That
// macro must expand to a string literal, because it is joined to the next literal at compile time.
// For example, "seed.sql" becomes the data folder plus "/../../../resources/seed.sql", and
// cleanPath then folds away the ".." segments.
QString resourcePath(const QString& fileName)
{
    // Lexical cleaning: the data folder need not exist for the path to resolve.
    return QDir::cleanPath(QStringLiteral(KV_TEST_DATA_DIR "/../../../resources/") + fileName);
}

// Used both to open the file and to name it in the failure message when opening fails.
QString systemXmlPath()
{
    return resourcePath(QStringLiteral("System.xml"));
}

using Schema = std::map<QString, QSet<QString>>;

/// Tables and their columns as a schema script of the system tables declares them.
Schema loadSchema(const QString& fileName)
{
    // A file that cannot be opened gives an empty schema. Callers turn that into a failure with
    // ASSERT_FALSE(schema.empty()).
    QFile file(resourcePath(fileName));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // Only a CREATE TABLE whose opening parenthesis is on the same line starts a table body. For
    // example, `CREATE TABLE "UserInfo" (` captures UserInfo, with or without the double quotes.
    static const QRegularExpression createTable(
        QStringLiteral("^\\s*CREATE\\s+TABLE\\s+\"?(\\w+)\"?\\s*\\("),
        QRegularExpression::CaseInsensitiveOption);
    // Captures the first word of a line when whitespace and a word character follow it. For
    // example, `  "Login" TEXT NOT NULL,` captures Login, while a line holding a bare name with no
    // type is not matched.
    static const QRegularExpression column(QStringLiteral("^\\s*\"?(\\w+)\"?\\s+\\w"));
    // Table-level clauses also begin lines inside a body. The captured word is upper-cased before
    // this lookup, so "primary key (ID)" is skipped as well as "PRIMARY KEY".
    static const QStringList notColumns = {"CONSTRAINT", "PRIMARY",    "UNIQUE",
                                           "FOREIGN",    "REFERENCES", "CHECK"};
    // Maps each table name to the set of its column names.
    Schema schema;
    // The table whose body is being read. Empty means the loop is outside any CREATE TABLE body.
    QString table;
    // Text mode turns CRLF into '\n', so splitting on '\n' alone also works for files with Windows
    // line endings.
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (const QRegularExpressionMatch m = createTable.match(line); m.hasMatch()) {
            table = m.captured(1);
            // The entry is created even before any column is seen, so a table with no recognised
            // columns still counts as declared.
            schema[table];
            continue;
        }
        // Lines outside a body, such as indexes, inserts or comments, are ignored.
        if (table.isEmpty())
            continue;
        // A body ends at the first line whose trimmed text starts with ')', for example ");".
        // Because of this, a closing parenthesis must begin its own line to end the table.
        if (line.trimmed().startsWith(u')')) {
            table.clear();
            continue;
        }
        const QRegularExpressionMatch m = column.match(line);
        // For example, "  CONSTRAINT pk_user PRIMARY KEY (ID)" captures CONSTRAINT, which is then
        // dropped by the keyword list.
        if (m.hasMatch() && !notColumns.contains(m.captured(1).toUpper()))
            schema[table].insert(m.captured(1));
    }
    return schema;
}

// pugixml returns an empty string for a missing attribute's value, so an absent attribute reads as
// empty text here.
QString text(const pugi::xml_attribute& a)
{
    return QString::fromUtf8(a.value());
}

// A null node or a missing attribute also yields empty text. Checks on the result therefore cannot
// tell "absent" from "empty".
QString text(const pugi::xml_node& node, const char* attribute)
{
    return text(node.attribute(attribute));
}

// Case-insensitive with no trimming. "TRUE" and "false" pass, while "1", "yes", " True" and empty
// text fail.
bool isBooleanText(const QString& value)
{
    const QString v = value.toLower();
    return v == QLatin1String("true") || v == QLatin1String("false");
}

// Trims, then parses as a double. "0" and " 12 " pass; "-1", "abc" and empty text fail.
bool isNonNegativeNumber(const QString& value)
{
    bool ok = false;
    const double d = value.trimmed().toDouble(&ok);
    return ok && d >= 0;
}

/// An optional attribute, when present, holds one of the allowed texts.
void expectOneOfIfPresent(const pugi::xml_node& node, const char* attribute,
                          const QStringList& allowed)
{
    // An absent attribute is allowed; only a value that is present is checked.
    if (!node.attribute(attribute))
        return;
    // The comparison is exact and case-sensitive. The message identifies the element by its first
    // attribute's value, which is usually its name.
    EXPECT_TRUE(allowed.contains(text(node, attribute)))
        << node.name() << " " << node.first_attribute().value() << "." << attribute << " = "
        << node.attribute(attribute).value();
}

/// An optional flag, when present, reads "True" or "False" in any letter case.
void expectBooleanIfPresent(const pugi::xml_node& node, const char* attribute)
{
    if (!node.attribute(attribute))
        return;
    // Messages name the element kind, its first attribute's value and the flag, so a failing
    // element can be found in the file.
    EXPECT_TRUE(isBooleanText(text(node, attribute)))
        << node.name() << " " << node.first_attribute().value() << "." << attribute;
}

/// An optional number marked non-negative, when present, is one.
void expectNonNegativeIfPresent(const pugi::xml_node& node, const char* attribute)
{
    if (!node.attribute(attribute))
        return;
    // For example, FieldLengthMax="255" passes and FieldLengthMax="-5" fails.
    EXPECT_TRUE(isNonNegativeNumber(text(node, attribute)))
        << node.name() << " " << node.first_attribute().value() << "." << attribute;
}

/// The items of a SELECT list, split at the commas outside brackets and parentheses.
QStringList selectItems(QString selectPart)
{
    // The prefix is dropped only when it is exactly "SELECT" followed by a space, in any case. The
    // 7 passed to mid is the length of "SELECT ".
    selectPart = selectPart.trimmed();
    if (selectPart.startsWith(QLatin1String("SELECT "), Qt::CaseInsensitive))
        selectPart = selectPart.mid(7);
    QStringList items;
    QString current;
    // One counter covers both parentheses and square brackets. Commas inside function calls or
    // bracketed names therefore never split an item.
    int depth = 0;
    for (const QChar c : selectPart) {
        if (c == u'(' || c == u'[')
            ++depth;
        else if (c == u')' || c == u']')
            --depth;
        // For example, "SELECT [U].[ID], ISNULL([U].[Name], '') AS [Name]" yields the two items
        // "[U].[ID]" and "ISNULL([U].[Name], '') AS [Name]".
        if (c == u',' && depth == 0) {
            items << current.trimmed();
            current.clear();
            continue;
        }
        current += c;
    }
    // The last item is added after the loop. Empty input still gives one empty item, so callers
    // may always take first().
    items << current.trimmed();
    return items;
}

/// The name a SELECT item gives its column: the alias, else the last bracketed name.
QString columnName(const QString& item)
{
    // Matches a bracketed name at the very end of the item, allowing trailing blanks. "... AS
    // [Name]" gives Name and "[U].[ID]" gives ID. Without brackets, the text after the last dot is
    // used instead, so "U.Login" gives Login.
    static const QRegularExpression lastName(QStringLiteral("\\[([^\\]]+)\\]\\s*$"));
    const QRegularExpressionMatch m = lastName.match(item);
    return m.hasMatch() ? m.captured(1) : item.section(u'.', -1).trimmed();
}

// Every test reads one parsed copy of System.xml, held in static members. SetUpTestSuite fills
// them once for the whole suite, and no test changes them.
class SystemXmlTest : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite.
    static void SetUpTestSuite()
    {
        QFile file(systemXmlPath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << systemXmlPath().toStdString();
        // The raw bytes are kept for the UTF-8 check in IsWellFormedUtf8WithMetaStorageRoot.
        // load_buffer copies the buffer into the document.
        s_bytes = file.readAll();
        // parse_declaration keeps the <?xml ?> declaration as a node, so its encoding attribute
        // can be read. encoding_utf8 stops pugixml from guessing the encoding. The result is
        // stored rather than asserted, so the first test can report the description and offset.
        s_parse =
            s_doc.load_buffer(s_bytes.constData(), std::size_t(s_bytes.size()),
                              pugi::parse_default | pugi::parse_declaration, pugi::encoding_utf8);
    }

    // A missing MetaStorage element gives a null node. Further child lookups on a null node give
    // null nodes, so helpers return empty results instead of crashing.
    static pugi::xml_node root() { return s_doc.child("MetaStorage"); }

    // Linear search by ClassViewName. The first match wins, which is why
    // NamesAreUniqueWhereLookupsTakeTheFirst forbids repeats. A default null node means "not
    // found" and reads false in ASSERT_TRUE.
    static pugi::xml_node classView(const QString& name)
    {
        for (pugi::xml_node v : root().child("ClassViews").children("ClassView"))
            if (text(v, "ClassViewName") == name)
                return v;
        return {};
    }

    // The same first-match search over Class elements by their Name.
    static pugi::xml_node metaClass(const QString& name)
    {
        for (pugi::xml_node c : root().child("Classes").children("Class"))
            if (text(c, "Name") == name)
                return c;
        return {};
    }

    // The name is pasted into an XPath string literal, so it must not contain a single quote. A
    // missing setting gives a null node and hence empty text.
    static QString setting(const char* name)
    {
        const std::string path = std::string("/MetaStorage/Settings/Setting[@Name='") + name + "']";
        return text(s_doc.select_node(path.c_str()).node(), "Value");
    }

    /// Every Attribute element in the attribute format: class attributes, report
    /// parameters and class-view filter parameters.
    static pugi::xpath_node_set allAttributes()
    {
        // The union yields the three kinds of Attribute element in one node set, so every
        // attribute check covers all of them alike.
        return s_doc.select_nodes(
            "/MetaStorage/Classes/Class/Attributes/Attribute"
            " | /MetaStorage/Reports/Report/Attributes/Attribute"
            " | /MetaStorage/ClassViews/ClassView/Filter/Attributes/Attribute");
    }

    // The raw file bytes, filled by SetUpTestSuite.
    static inline QByteArray s_bytes;
    // The parsed document that all tests query.
    static inline pugi::xml_document s_doc;
    // The parse outcome, kept so the first test can report why parsing failed.
    static inline pugi::xml_parse_result s_parse;
};

// Covers both the byte encoding and the XML structure, since later tests rely on both.
TEST_F(SystemXmlTest, IsWellFormedUtf8WithMetaStorageRoot)
{
    // The decoder keeps state. hasError reports any invalid UTF-8 sequence seen while decoding the
    // whole buffer.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8(s_bytes);
    EXPECT_FALSE(utf8.hasError());
    EXPECT_FALSE(decoded.isEmpty());
    // ASSERT stops here, because the element and declaration checks below mean nothing for a
    // document that did not parse.
    ASSERT_TRUE(s_parse) << s_parse.description() << " at offset " << s_parse.offset;
    EXPECT_STREQ(s_doc.document_element().name(), "MetaStorage");
    // With parse_declaration, the first child is the declaration. A file without a declaration
    // gives the root element here, an empty encoding, and a failure below.
    const std::string encoding = s_doc.first_child().attribute("encoding").value();
    EXPECT_EQ(QString::fromStdString(encoding).toUpper(), QStringLiteral("UTF-8"));
}

// Each listed name must appear as a Setting with a Value attribute, even when that value is empty.
TEST_F(SystemXmlTest, EverySettingTheSystemReadsExists)
{
    const char* const required[] = {"CRC",
                                    "UseConstraintNameAsMessage",
                                    "UserAuthentication",
                                    "TimeStampSELECTPart",
                                    "TimeStampFROMPart",
                                    "UserStampSELECTPart",
                                    "UserStampFROMPart",
                                    "DefaultMaxRowCount",
                                    "DefaultViewDoubleClickEvent",
                                    "DocumentationCommandLine",
                                    "LiveChanges"};
    for (const char* name : required) {
        const std::string path = std::string("/MetaStorage/Settings/Setting[@Name='") + name + "']";
        const pugi::xml_node node = s_doc.select_node(path.c_str()).node();
        // ASSERT ends the test at the first missing setting.
        ASSERT_TRUE(node) << name;
        EXPECT_TRUE(node.attribute("Value")) << name << " has no Value attribute";
    }
}

TEST_F(SystemXmlTest, SettingValuesAreOnesTheSystemUnderstands)
{
    // An optional minus followed by digits only. "-12345" passes; "12.5" and "0x1F" fail.
    static const QRegularExpression decimal(QStringLiteral("^-?[0-9]+$"));
    EXPECT_TRUE(decimal.match(setting("CRC")).hasMatch()) << setting("CRC").toStdString();
    EXPECT_TRUE(isBooleanText(setting("UseConstraintNameAsMessage")));
    // Only the exact text "0" is accepted.
    EXPECT_EQ(setting("UserAuthentication"), QStringLiteral("0"));
    bool ok = false;
    // A non-number gives 0 with ok false, so both this check and the next one fail.
    EXPECT_GT(setting("DefaultMaxRowCount").toInt(&ok), 0);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(QStringList({"Edit", "View"}).contains(setting("DefaultViewDoubleClickEvent")));
    // Presence is checked by EverySettingTheSystemReadsExists, so empty here means an explicitly
    // empty value.
    EXPECT_TRUE(setting("DocumentationCommandLine").isEmpty());
    EXPECT_EQ(setting("LiveChanges"), QStringLiteral("True"));
    // A class with stamps needs at least its column; the joins may stay empty.
    EXPECT_FALSE(setting("TimeStampSELECTPart").trimmed().isEmpty());
    EXPECT_FALSE(setting("UserStampSELECTPart").trimmed().isEmpty());
    // Both stamp parts must refer to [UserStamp].
    EXPECT_TRUE(setting("UserStampSELECTPart").contains(QLatin1String("[UserStamp]")));
    EXPECT_TRUE(setting("UserStampFROMPart").contains(QLatin1String("[UserStamp]")));
}

TEST_F(SystemXmlTest, EverySystemStringHasText)
{
    // Grouped by the window or area that shows them.
    const char* const keys[] = {
        // application, start form and its menus
        "ApplicationCaption", "AboutBoxMessage", "AboutBoxSign", "MessageExitQuestion",
        "MenuCaptionFile", "MenuCaptionPasswordChange", "MenuCaptionQuit",
        "MenuCaptionAdministration", "MenuCaptionUsers", "MenuCaptionRoles",
        "MenuCaptionSystemParameters", "MenuCaptionLocks", "MenuCaptionSessions",
        "MenuCaptionEventLog", "MenuCaptionVersions", "MenuCaptionDevelopment",
        "MenuCaptionPermisionParameters", "MenuCaptionEnums", "MenuCaptionEventTypes",
        "MenuCaptionCalculateCRC", "MenuCaptionReloadMetaData", "MenuCaptionSystemDocumentation",
        "MenuCaptionAbout",
        // error and details windows
        "FormErrorCaption", "FormErrorDetailsButtonCaption", "FormErrorCloseButtonCaption",
        "FormDetailsErrorCaption", "FormDetailsInfoCaption",
        // login, password change, data-source logins
        "FormLoginCaption", "FormChangePasswordCaption", "FormLoginCaptionLogin",
        "FormLoginCaptionPassword", "FormLoginCaptionOldPassword", "FormLoginCaptionNewPassword",
        "MessagePasswordLengthMore", "MessageYouShouldChangePassword", "FormDBAccessCaption",
        "FormDBAccessOKCaption", "FormDBAccessCancelCaption", "FormDBAccessCheckCaption",
        "MessageConnectionIsOK",
        // list window and list control
        "ListFormPostfix", "MenuListCaptionFile", "MenuListCaptionQuit", "MenuListCaptionAdd",
        "MenuListCaptionEdit", "MenuListCaptionView", "MenuListCaptionDelete",
        "MenuListCaptionFilter", "MenuListCaptionSetFilter", "MenuListCaptionCancelFilter",
        "MenuListCaptionRememberFilter", "MenuListCaptionShowIDs", "MenuListCaptionClearSettings",
        "MenuListCaptionAutoSize", "ListFormRefreshActionMenuName", "ListFormAddActionMenuName",
        "ListFormEditActionMenuName", "ListFormViewActionMenuName", "ListFormDeleteActionMenuName",
        "ListFormEditFilterActionMenuName", "ListFormPrintActionMenuName",
        "ListFormExportToExcelActionMenuName", "ListFormShowSQLQueryActionMenuName",
        "ListFormShowXMLQueryActionMenuName", "MessageMaximumRowCount",
        // edit window and edit panel
        "EditFormAddActionPostfix", "EditFormEditActionPostfix", "EditFormViewActionPostfix",
        "MenuEditCaptionFile", "MenuEditSave", "MenuEditSaveAndClose", "MenuEditCaptionQuit",
        "MenuCloseWSave", "EditFormSaveActionMenuName", "EditFormSaveAndCloseActionMenuName",
        "ReportEditFormPrintActionMenuName", "ReportEditFormPrintAndPreviewActionMenuName",
        "FilterEditFormSaveActionMenuName", "HelpMessageForMasterWithFilter",
        "MessageDoYouWantToDelete", "MessageDoYouWantToSaveNotSavedValues", "MessageSaveBeforPrint",
        "MessageShouldBeSetIDValue",
        // error messages
        "ErrorMessageAccessDenide", "ErrorMessageAccountLocked",
        "ErrorMessageAttributeIsDublicated", "ErrorMessageAttributeNotFound",
        "ErrorMessageCantCreateObject", "ErrorMessageCantFindMasterValue",
        "ErrorMessageCantFindRequiredQueryPart", "ErrorMessageClassNameNotPassed",
        "ErrorMessageClassNotFound", "ErrorMessageClassViewAttributesNotFound",
        "ErrorMessageClassViewNotFound", "ErrorMessageClassViewTypeNotSupported",
        "ErrorMessageCurrentSystemVersionIsOutOfDate", "ErrorMessageCurrentVersionNotFound",
        "ErrorMessageDataServiceIsNotCreated", "ErrorMessageDataTypeNotSupported",
        "ErrorMessageDefaultViewDoubleClickEvent", "ErrorMessageEnumNameIsEmpty",
        "ErrorMessageEnumNameNotFound", "ErrorMessageFailedToCheckingFile",
        "ErrorMessageFilterModeNotSupported", "ErrorMessageIdentifierIsNotFound",
        "ErrorMessageInDetailsAttributeClassViewNameNotFound", "ErrorMessageInvalidPassword",
        "ErrorMessageListValuesAreDublicated", "ErrorMessageLoginNotFound",
        "ErrorMessageMasterClassViewIncorrect", "ErrorMessageMasterValueCantBeNull",
        "ErrorMessageMasterViewTypeNotSupported", "ErrorMessageMenuNameAlreadyUsed",
        "ErrorMessageObjectLocked", "ErrorMessagePrimaryKeyIsNotFound",
        "ErrorMessageReportNameIsEmpty", "ErrorMessageReportNotFound",
        "ErrorMessageRequiredSystemObjectNotCreated", "ErrorMessageRequiredSystemObjectNotFound",
        "ErrorMessageRequiredSystemValueNotFound", "ErrorMessageSettingNotFound",
        "ErrorMessageSystemParametersIsEmpty", "ErrorMessageSystemTableIsEmpty",
        "ErrorMessageSystemTableNotFound", "ErrorMessageSystemUnavailable",
        "ErrorMessageUserAlreadyLogged", "ErrorMessageUserLocked", "ErrorMessageValueCantBeNull",
        "ErrorMessageWrongValueType", "ErrorMessageXMLAttributeNotFound",
        "ErrorMessageXMLNodeNotFounded", "ErrorMessageXMLParsingProblem"};
    // Each key needs a String element with a non-blank Value. Text made only of spaces counts as
    // empty.
    for (const char* key : keys) {
        const std::string path = std::string("/MetaStorage/Strings/String[@Name='") + key + "']";
        const pugi::xml_node node = s_doc.select_node(path.c_str()).node();
        // ASSERT stops at the first missing key, so later missing keys show up only on the next
        // run.
        ASSERT_TRUE(node) << key;
        EXPECT_FALSE(text(node, "Value").trimmed().isEmpty()) << key;
    }
}

TEST_F(SystemXmlTest, TextsFollowedByANameEndSoTheNameReadsApart)
{
    // The code appends a name, number or path straight after these texts.
    const char* const endWithBlank[] = {"ErrorMessageRequiredSystemValueNotFound",
                                        "ErrorMessageRequiredSystemObjectNotFound",
                                        "ErrorMessageRequiredSystemObjectNotCreated",
                                        "ErrorMessageCantCreateObject",
                                        "ErrorMessageCantFindMasterValue",
                                        "ErrorMessageCantFindRequiredQueryPart",
                                        "ErrorMessageClassNotFound",
                                        "ErrorMessageClassViewAttributesNotFound",
                                        "ErrorMessageCurrentSystemVersionIsOutOfDate",
                                        "ErrorMessageDefaultViewDoubleClickEvent",
                                        "ErrorMessageEnumNameIsEmpty",
                                        "ErrorMessageEnumNameNotFound",
                                        "ErrorMessageFailedToCheckingFile",
                                        "ErrorMessageInDetailsAttributeClassViewNameNotFound",
                                        "ErrorMessageListValuesAreDublicated",
                                        "ErrorMessageMasterValueCantBeNull",
                                        "ErrorMessageMenuNameAlreadyUsed",
                                        "ErrorMessageObjectLocked",
                                        "ErrorMessagePrimaryKeyIsNotFound",
                                        "ErrorMessageReportNotFound",
                                        "ErrorMessageSystemTableIsEmpty",
                                        "ErrorMessageSystemTableNotFound",
                                        "ErrorMessageXMLAttributeNotFound",
                                        "ErrorMessageXMLNodeNotFounded",
                                        "ErrorMessageXMLParsingProblem",
                                        "MessageConnectionIsOK"};
    // Each message must end in whitespace, so text appended to it stays separate from the last
    // word.
    for (const char* key : endWithBlank) {
        const std::string path = std::string("/MetaStorage/Strings/String[@Name='") + key + "']";
        const QString value = text(s_doc.select_node(path.c_str()).node(), "Value");
        // ASSERT guards value.back(), which needs at least one character.
        ASSERT_FALSE(value.isEmpty()) << key;
        EXPECT_TRUE(value.back().isSpace()) << key;
    }
    // Postfixes follow a caption.
    const char* const startWithBlank[] = {"ListFormPostfix", "EditFormAddActionPostfix",
                                          "EditFormEditActionPostfix", "EditFormViewActionPostfix"};
    // Each postfix must start with whitespace, so it stays separate from the caption it follows.
    for (const char* key : startWithBlank) {
        const std::string path = std::string("/MetaStorage/Strings/String[@Name='") + key + "']";
        const QString value = text(s_doc.select_node(path.c_str()).node(), "Value");
        ASSERT_FALSE(value.isEmpty()) << key;
        // front() is safe only because the ASSERT above has already ruled out an empty value.
        EXPECT_TRUE(value.front().isSpace()) << key;
    }
}

TEST_F(SystemXmlTest, NamesAreUniqueWhereLookupsTakeTheFirst)
{
    // Pairs an XPath to a list of elements with the attribute that names each element.
    struct List
    {
        const char* path;
        const char* key;
    };
    const List lists[] = {{"/MetaStorage/Settings/Setting", "Name"},
                          {"/MetaStorage/Strings/String", "Name"},
                          {"/MetaStorage/Classes/Class", "Name"},
                          {"/MetaStorage/ClassViews/ClassView", "ClassViewName"},
                          {"/MetaStorage/Menus/Menu", "Name"},
                          {"/MetaStorage/Reports/Report", "Name"},
                          {"/MetaStorage/PrintForms/PrintForm", "Name"}};
    for (const List& list : lists) {
        // A new set for each list, so the same name may appear in two different lists.
        QSet<QString> seen;
        for (const pugi::xpath_node& n : s_doc.select_nodes(list.path)) {
            const QString name = text(n.node(), list.key);
            // A blank or missing name is reported. A second blank name is also reported as a
            // repeat by the next check.
            EXPECT_FALSE(name.trimmed().isEmpty()) << list.path << " item without " << list.key;
            // Names are compared untrimmed and case-sensitively, so "A" and "a" count as
            // different.
            EXPECT_FALSE(seen.contains(name)) << list.path << " repeats " << name.toStdString();
            seen.insert(name);
        }
    }
}

TEST_F(SystemXmlTest, KeyedChildCollectionsHaveNoRepeatedKeys)
{
    // Each of these becomes a keyed collection, which refuses a second key.
    struct Children
    {
        const char* parents;
        const char* children;
        const char* key;
    };
    // Each entry gives the parent elements, the child path under each parent, and the key
    // attribute that must not repeat within one parent.
    const Children lists[] = {
        {"/MetaStorage/Classes/Class", "Attributes/Attribute", "Name"},
        {"/MetaStorage/Classes/Class", "Details/Detail", "ClassName"},
        {"/MetaStorage/ClassViews/ClassView", "Filter/Attributes/Attribute", "Name"},
        {"/MetaStorage/ClassViews/ClassView", "Query/Conditions/Condition", "AttributeName"},
        {"/MetaStorage/ClassViews/ClassView", "CustomMenus/CustomMenu", "Name"}};
    for (const Children& list : lists) {
        for (const pugi::xpath_node& parent : s_doc.select_nodes(list.parents)) {
            // The set is reset for each parent, so two classes may each have an attribute with the
            // same name.
            QSet<QString> seen;
            for (const pugi::xpath_node& n : parent.node().select_nodes(list.children)) {
                // Keys are trimmed, so "Name" and "Name " count as a repeat.
                const QString name = text(n.node(), list.key).trimmed();
                EXPECT_FALSE(seen.contains(name))
                    << list.children << " repeats " << name.toStdString();
                seen.insert(name);
            }
        }
    }
}

TEST_F(SystemXmlTest, AttributesUseSupportedTypesAndReadableValues)
{
    const QStringList dataTypes = {"String",    "Long",         "Float",    "Enum",
                                   "Reference", "Date",         "DateTime", "Time",
                                   "EnumSet",   "ReferenceSet", "File",     "Boolean"};
    // Both spellings are accepted.
    const QStringList masterViewTypes = {"UseCache",     "UseCashe", "DontUseCache",
                                         "DontUseCashe", "Dynamic",  "WithFilter"};
    const char* const booleans[] = {"Visible", "Enabled", "IsHeadRef", "Nullable"};
    const char* const nonNegative[] = {"FieldHight", "FieldLengthMax", "FieldLengthMin",
                                       "FieldWight"};
    const pugi::xpath_node_set attributes = allAttributes();
    // Guards against a wrong XPath leaving the loop with nothing to check.
    ASSERT_GT(attributes.size(), 0u);
    for (const pugi::xpath_node& n : attributes) {
        const pugi::xml_node a = n.node();
        const std::string name = a.attribute("Name").value();
        EXPECT_FALSE(QString::fromStdString(name).trimmed().isEmpty());
        EXPECT_TRUE(dataTypes.contains(text(a, "Type")))
            << name << ": " << a.attribute("Type").value();
        expectOneOfIfPresent(a, "MasterViewType", masterViewTypes);
        for (const char* flag : booleans)
            expectBooleanIfPresent(a, flag);
        for (const char* number : nonNegative)
            expectNonNegativeIfPresent(a, number);
        // Only Date understands CURRENT_DAY and only Time CURRENT_TIME.
        const QString defaultValue = text(a, "DefaultValue");
        const QString type = text(a, "Type");
        // Written as "not A, or B". For example, DefaultValue CURRENT_DAY on a DateTime attribute
        // fails, while CURRENT_DAY on a Date attribute passes.
        EXPECT_TRUE(defaultValue != QLatin1String("CURRENT_DAY") || type == QLatin1String("Date"))
            << name;
        EXPECT_TRUE(defaultValue != QLatin1String("CURRENT_TIME") || type == QLatin1String("Time"))
            << name;
        // A Boolean attribute with no DefaultValue passes. One that has a DefaultValue must have
        // "True" or "False" text.
        EXPECT_TRUE(type != QLatin1String("Boolean") || !a.attribute("DefaultValue") ||
                    isBooleanText(defaultValue))
            << name;
    }
}

TEST_F(SystemXmlTest, ClassesAndViewsUseSupportedModesAndFlags)
{
    // The spellings are listed exactly as the values to be accepted, including "Requred".
    const QStringList filterModes = {
        "None", "Normal", "ShowOnStart", "Requred", "RequredAndShowOnStart", "ByMasterID"};
    const QStringList viewTypes = {"Normal", "FullAutomatic", "AutomaticWithCustomFilter",
                                   "FullAutomaticDetail"};
    const char* const permissions[] = {"AllowEdit", "AllowDelete", "AllowAdd", "AllowView"};
    for (pugi::xml_node v : root().child("ClassViews").children("ClassView")) {
        const std::string name = v.attribute("ClassViewName").value();
        expectOneOfIfPresent(v, "FilterMode", filterModes);
        expectOneOfIfPresent(v, "Type", viewTypes);
        // Each view flag, when present, must read true or false.
        for (const char* flag : {"SortEnabled", "AutoLoad"})
            expectBooleanIfPresent(v, flag);
        for (const char* flag : permissions)
            expectBooleanIfPresent(v, flag);
        expectNonNegativeIfPresent(v, "MaxRowCount");
        // A view whose SQL is written out needs both parts.
        if (text(v, "Type").isEmpty() || text(v, "Type") == QLatin1String("Normal")) {
            const pugi::xml_node q = v.child("Query");
            // Both SQL parts must have non-blank text, or the view cannot be queried.
            EXPECT_FALSE(text(q, "SelectPart").trimmed().isEmpty()) << name;
            EXPECT_FALSE(text(q, "FromPart").trimmed().isEmpty()) << name;
        }
    }
    for (pugi::xml_node c : root().child("Classes").children("Class")) {
        // The class flags follow the same rule as the view flags.
        for (const char* flag : {"AllowEdit", "AllowDelete", "AllowAdd", "AllowView",
                                 "CustomIDGenerate", "HasTimeStamp", "HasUserStamp"})
            expectBooleanIfPresent(c, flag);
    }
}

TEST_F(SystemXmlTest, StartFormListsHaveTheirViewAndClassWithIdFirst)
{
    // Maps each start-form list view to the class whose objects it lists.
    const std::map<QString, QString> lists = {{"UserList", "UserInfo"},
                                              {"RoleList", "RoleInfo"},
                                              {"SystemParameterList", "SystemParameter"},
                                              {"LockList", "ObjectLock"},
                                              {"SessionList", "Session"},
                                              {"SystemEventList", "SystemEvent"},
                                              {"VersionControlList", "VersionControl"},
                                              {"PermissionParameterList", "PermissionParameter"},
                                              {"EnumList", "EnumValues"},
                                              {"SystemEventTypeList", "SystemEventType"}};
    for (const auto& [view, className] : lists) {
        const pugi::xml_node v = classView(view);
        // ASSERT is needed, because the view node is used below.
        ASSERT_TRUE(v) << view.toStdString();
        const pugi::xml_node c = metaClass(className);
        ASSERT_TRUE(c) << className.toStdString();
        // The list control takes the first column as the object's key.
        const QString key = c.attribute("PrimaryKeyName") ? text(c, "PrimaryKeyName").trimmed()
                                                          : QStringLiteral("ID");
        const QStringList items = selectItems(text(v.child("Query"), "SelectPart"));
        // For example, a first item "[U].[ID]" gives ID, which must equal the class key.
        EXPECT_EQ(columnName(items.first()), key) << view.toStdString();
    }
}

TEST_F(SystemXmlTest, SystemParameterListReturnsNameThenValue)
{
    const pugi::xml_node v = classView(QStringLiteral("SystemParameterList"));
    ASSERT_TRUE(v);
    const QStringList items = selectItems(text(v.child("Query"), "SelectPart"));
    // Guards the indexing of items[1] and items[2], the second and third columns. This is the same
    // ID, Name, Value order that StubDataService's parameterRows use.
    ASSERT_GE(items.size(), 3);
    EXPECT_TRUE(items[1].contains(QLatin1String("[Name]"))) << items[1].toStdString();
    EXPECT_TRUE(items[2].contains(QLatin1String("[Value]"))) << items[2].toStdString();
}

TEST_F(SystemXmlTest, UserLockingTakesClassObjectAndTypeAndReturnsTheHolderFirst)
{
    const pugi::xml_node v = classView(QStringLiteral("UserLocking"));
    ASSERT_TRUE(v);
    const pugi::xml_node q = v.child("Query");
    const QString where = text(q, "WherePart");
    // Exactly three positional parameters, all in WherePart.
    EXPECT_EQ(where.count(u'?'), 3);
    // With no parameters in the SELECT or FROM parts, the binding order is the order in WherePart
    // alone.
    EXPECT_EQ(text(q, "SelectPart").count(u'?') + text(q, "FromPart").count(u'?'), 0);
    const qsizetype className = where.indexOf(QLatin1String("[ClassName] = ?"));
    const qsizetype objectId = where.indexOf(QLatin1String("[ObjectID] = ?"));
    const qsizetype type = where.indexOf(QLatin1String("[Type] = ?"));
    EXPECT_GE(className, 0);
    // A missing condition gives -1. Together with the check above, these comparisons prove all
    // three conditions are present and in the order ClassName, ObjectID, Type.
    EXPECT_LT(className, objectId);
    EXPECT_LT(objectId, type);
    const QStringList items = selectItems(text(q, "SelectPart"));
    // The first returned column must be [Login], the user holding the lock.
    EXPECT_TRUE(items.first().contains(QLatin1String("[Login]"))) << items.first().toStdString();
}

TEST_F(SystemXmlTest, ReferencesDetailsAndListsOfValuesResolve)
{
    for (const pugi::xpath_node& n : allAttributes()) {
        const pugi::xml_node a = n.node();
        // Only Reference and ReferenceSet attributes name a master class and view.
        const QString type = text(a, "Type");
        if (type != QLatin1String("Reference") && type != QLatin1String("ReferenceSet"))
            continue;
        const std::string name = a.attribute("Name").value();
        const QString master = text(a, "MasterClassName").trimmed();
        EXPECT_TRUE(metaClass(master)) << name << " -> class " << master.toStdString();
        const QString masterView = text(a, "MasterViewName").trimmed();
        const pugi::xml_node v = classView(masterView);
        // ASSERT ends the test at the first unresolved view, because the node is read below.
        ASSERT_TRUE(v) << name << " -> view " << masterView.toStdString();
        QStringList columns;
        for (const QString& item : selectItems(text(v.child("Query"), "SelectPart")))
            columns << columnName(item);
        // The master view must return exactly two columns, ID then Value. A third column, or the
        // two in the other order, fails.
        EXPECT_EQ(columns, QStringList({"ID", "Value"})) << masterView.toStdString();
    }
    for (const pugi::xpath_node& n :
         s_doc.select_nodes("/MetaStorage/Classes/Class/Details/Detail")) {
        const pugi::xml_node d = n.node();
        // Each Detail must name an existing class.
        EXPECT_TRUE(metaClass(text(d, "ClassName").trimmed())) << d.attribute("ClassName").value();
        const pugi::xml_node v = classView(text(d, "ClassViewName").trimmed());
        ASSERT_TRUE(v) << d.attribute("ClassViewName").value();
        // The edit window passes the head object's ID as the one positional parameter.
        const pugi::xml_node q = v.child("Query");
        // Exactly one '?' in the detail view's WherePart.
        EXPECT_EQ(text(q, "WherePart").count(u'?'), 1) << d.attribute("ClassViewName").value();
    }
}

TEST_F(SystemXmlTest, ClassesNameTablesAndColumnsOfTheSchemas)
{
    // The same checks run against both schema scripts, so each must declare every table and
    // column.
    for (const char* script : {"sqlite-schema.sql", "postgresql-schema.sql"}) {
        const Schema schema = loadSchema(QString::fromLatin1(script));
        ASSERT_FALSE(schema.empty()) << script;
        for (pugi::xml_node c : root().child("Classes").children("Class")) {
            // TableName overrides Name when present. It is not trimmed, so stray blanks fail the
            // lookup.
            const QString table = c.attribute("TableName") ? text(c, "TableName") : text(c, "Name");
            // ASSERT is needed, because at() below would throw for a missing table.
            ASSERT_TRUE(schema.count(table)) << script << ": " << table.toStdString();
            const QSet<QString>& columns = schema.at(table);
            const QString key = c.attribute("PrimaryKeyName") ? text(c, "PrimaryKeyName").trimmed()
                                                              : QStringLiteral("ID");
            EXPECT_TRUE(columns.contains(key)) << script << ": " << table.toStdString();
            // Every class attribute name must be a column of the class's table.
            for (pugi::xml_node a : c.child("Attributes").children("Attribute"))
                EXPECT_TRUE(columns.contains(text(a, "Name").trimmed()))
                    << script << ": " << table.toStdString() << "." << a.attribute("Name").value();
        }
    }
}

TEST_F(SystemXmlTest, ViewSqlNamesColumnsTheSchemasHave)
{
    // Tables come after FROM or Join, optionally followed by an alias.
    static const QRegularExpression tableRef(
        QStringLiteral("(?:FROM|Join)\\s+\\[(\\w+)\\](?:\\s+\\[(\\w+)\\])?"),
        QRegularExpression::CaseInsensitiveOption);
    // Captures a qualifier and a column from "[U].[Login]". The column part may hold any character
    // except ']'.
    static const QRegularExpression qualified(QStringLiteral("\\[(\\w+)\\]\\.\\[([^\\]]+)\\]"));
    for (const char* script : {"sqlite-schema.sql", "postgresql-schema.sql"}) {
        const Schema schema = loadSchema(QString::fromLatin1(script));
        ASSERT_FALSE(schema.empty()) << script;
        for (pugi::xml_node v : root().child("ClassViews").children("ClassView")) {
            const std::string name = v.attribute("ClassViewName").value();
            const pugi::xml_node q = v.child("Query");
            // Joins all query parts and condition values with spaces, so the qualified-name scan
            // sees every use and no two parts run together.
            QString sql;
            for (const char* part :
                 {"SelectPart", "FromPart", "WherePart", "GroupPart", "HavingPart", "OrderPart"})
                sql += text(q, part) + u' ';
            for (pugi::xml_node c : q.child("Conditions").children("Condition"))
                sql += text(c, "Value") + u' ';

            std::map<QString, QString> tables; // name or alias -> table
            // Tables are taken from FromPart only, so a qualifier used elsewhere must name a table
            // or alias declared there.
            for (const QRegularExpressionMatch& m : tableRef.globalMatch(text(q, "FromPart"))) {
                EXPECT_TRUE(schema.count(m.captured(1)))
                    << script << ": " << name << " reads " << m.captured(1).toStdString();
                const QString alias = m.captured(2);
                // An alias of "On", in any letter case, is treated as no alias, and the table's
                // own name becomes the key.
                tables[alias.isEmpty() ||
                               alias.compare(QLatin1String("On"), Qt::CaseInsensitive) == 0
                           ? m.captured(1)
                           : alias] = m.captured(1);
            }
            for (const QRegularExpressionMatch& m : qualified.globalMatch(sql)) {
                const auto table = tables.find(m.captured(1));
                // ASSERT is needed, because the iterator is dereferenced below. A qualifier that
                // matches no table or alias fails here.
                ASSERT_NE(table, tables.end()) << name << ": " << m.captured(1).toStdString();
                const auto columns = schema.find(table->second);
                ASSERT_NE(columns, schema.end()) << name;
                // The column must exist in the table that the qualifier resolves to.
                EXPECT_TRUE(columns->second.contains(m.captured(2)))
                    << script << ": " << name << " uses " << table->second.toStdString() << "."
                    << m.captured(2).toStdString();
            }
        }
    }
}

TEST_F(SystemXmlTest, EnumerationsUsedAreSeeded)
{
    QFile file(resourcePath(QStringLiteral("seed.sql")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString seed = QString::fromUtf8(file.readAll());
    QSet<QString> used;
    // Collects the EnumName of every Enum and EnumSet attribute.
    for (const pugi::xpath_node& n : allAttributes())
        if (text(n.node(), "Type") == QLatin1String("Enum") ||
            text(n.node(), "Type") == QLatin1String("EnumSet"))
            used.insert(text(n.node(), "EnumName").trimmed());
    // Display joins name their enumeration as a literal.
    static const QRegularExpression joinedEnum(QStringLiteral("\\[EnumName\\] = '(\\w+)'"));
    // For example, "[EnumName] = 'Boolean'" in a FromPart adds Boolean.
    for (pugi::xml_node v : root().child("ClassViews").children("ClassView"))
        for (const QRegularExpressionMatch& m :
             joinedEnum.globalMatch(text(v.child("Query"), "FromPart")))
            used.insert(m.captured(1));
    // Guards against the collection step above finding nothing, which would leave the loop below
    // with nothing to check.
    ASSERT_TRUE(used.contains(QStringLiteral("Boolean")));
    // A row per value, or rows made from a table (one per event type).
    for (const QString& name : used)
        EXPECT_TRUE(seed.contains(QStringLiteral("('") + name + QStringLiteral("', ")) ||
                    seed.contains(QStringLiteral("SELECT '") + name + QStringLiteral("', ")))
            << name.toStdString();
}

TEST_F(SystemXmlTest, DefaultMenuHoldsTheStartFormItems)
{
    // The menu named Default, looked up by XPath.
    const pugi::xml_node menu =
        s_doc.select_node("/MetaStorage/Menus/Menu[@Name='Default']").node();
    ASSERT_TRUE(menu);
    // The menu needs at least one top-level item.
    ASSERT_TRUE(menu.child("Item"));

    // Every level: names present and unique, list items pointing at existing metadata.
    QSet<QString> openedViews;
    // A std::function is used because a lambda cannot call itself by name. The lambda recurses
    // into nested items and records each view it opens.
    std::function<void(pugi::xml_node)> checkLevel = [&](pugi::xml_node parent) {
        // Names must be unique within one level only; the same name may appear at different
        // depths.
        QSet<QString> names;
        for (pugi::xml_node item : parent.children("Item")) {
            const QString name = text(item, "Name").trimmed();
            EXPECT_FALSE(name.isEmpty());
            EXPECT_FALSE(names.contains(name)) << name.toStdString();
            names.insert(name);
            // An item with ClassViewName opens a list, so both that view and the item's ClassName
            // must exist.
            if (item.attribute("ClassViewName")) {
                const QString view = text(item, "ClassViewName");
                EXPECT_TRUE(classView(view)) << view.toStdString();
                EXPECT_TRUE(metaClass(text(item, "ClassName"))) << name.toStdString();
                openedViews.insert(view);
            }
            // Depth first: each item's own children are checked before its next sibling.
            checkLevel(item);
        }
    };
    checkLevel(menu);

    const QSet<QString> startFormViews = {
        "UserList",    "RoleList",           "SystemParameterList", "LockList",
        "SessionList", "SystemEventList",    "VersionControlList",  "PermissionParameterList",
        "EnumList",    "SystemEventTypeList"};
    // Set equality requires every start-form view to be reachable from the menu and no other view
    // to be opened. A view opened twice counts once.
    EXPECT_EQ(openedViews, startFormViews);
}

} // namespace
