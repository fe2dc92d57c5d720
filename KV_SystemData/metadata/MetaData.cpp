/*
 * Answers questions about the application's metadata from one XML document held in a store shared
 * by every MetaData instance. Initialize merges the metadata folders into that document. The
 * class, class view, report, print form, setting, string and menu getters then read it through
 * MetaDataReader and MetaDataSettings. LoadEnums fills the enumeration lists from the data
 * service, and the enum getters need it to have run first. The class view editors change the
 * shared document in memory. Each of them first settles any checksum that CheckApplicationXML left
 * pending, so the kept sum always describes the document as it was loaded, not as it was edited.
 */
#include "MetaData.h"

#include "CollectionW.h"
#include "Common.h"
#include "MetaDataLoader.h"
#include "MetaDataReader.h"
#include "MetaDataSettings.h"
#include "MetaDataStore.h"
#include "MetaDataXml.h"
#include "SystemText.h"

#include <Dialogs.h>
#include <ErrorTrap.h>
#include <IDataService.h>
#include <ObjectFactory.h>
#include <Recordset.h>

#include <QMetaObject>

namespace kv {

using detail::MetaDataReader;
using detail::MetaDataStore;
using X = detail::MetaDataXml;

namespace {

// Lets ObjectFactory create a MetaData by this ProgID; each instance gets its own Private but
// every one reads the same MetaDataStore.
const ProgIdRegistration registration{QStringLiteral("KV_SystemData.MetaData"),
                                      [] { return std::make_shared<MetaData>(); }};

// Error source for a member, e.g. "GetEnumValues" gives "MetaData::GetEnumValues".
QString source(const char* member)
{
    return QStringLiteral("MetaData::") + QLatin1String(member);
}

// Wraps a name for messages, e.g. "Orders" gives "<Orders>".
QString angled(const QString& name)
{
    return u'<' + name + u'>';
}

/// Asks the permissions service by name, so that the store needs no link to it; without
/// one nobody has full control.
bool currentUserHasFullControl()
{
    const QString progId = QStringLiteral("KV_SystemData.Permissions");
    // With no permissions component registered, the answer is false, so a checksum mismatch is
    // then always an error.
    if (!ObjectFactory::isRegistered(progId))
        return false;
    const std::shared_ptr<QObject> permissions = ObjectFactory::create(progId);
    bool fullControl = false;
    // invokeMethod returns false when the object has no such invokable method, and then
    // fullControl keeps its false default.
    const bool called =
        QMetaObject::invokeMethod(permissions.get(), "IsCurrentUserHasFullControlAccess",
                                  Qt::DirectConnection, Q_RETURN_ARG(bool, fullControl));
    return called && fullControl;
}

/// Appends the elements named elementName at the top of an XML fragment to parent.
void appendFragment(pugi::xml_node parent, const QString& xml, const char* elementName,
                    const QString& errorSource)
{
    // parse_fragment accepts several top-level elements and loose text, so a caller may pass a run
    // of sibling elements such as two <Condition> elements.
    pugi::xml_document fragment;
    const QByteArray bytes = xml.toUtf8();
    const pugi::xml_parse_result parsed =
        fragment.load_buffer(bytes.constData(), std::size_t(bytes.size()),
                             X::ParseFlags | pugi::parse_fragment, pugi::encoding_utf8);
    if (!parsed)
        X::raise("ErrorMessageXMLParsingProblem", u' ' + QString::fromLatin1(parsed.description()),
                 errorSource);
    // Only top-level elements with the given name are copied; other top-level nodes, such as
    // surrounding whitespace or differently named elements, are dropped.
    for (const pugi::xml_node& element : fragment.children(elementName))
        parent.append_copy(element);
}

/// An attribute name that serialises to well-formed XML.
bool isXmlName(const QString& name)
{
    // A name may not start with a digit, '-' or '.', so "2nd" and ".x" are refused while "Width"
    // passes.
    if (name.isEmpty() || name.front().isDigit() || name.front() == u'-' || name.front() == u'.')
        return false;
    for (QChar c : name) {
        // Spaces, quotes, '<' and other punctuation make the name invalid; ':' is let through.
        if (!(c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u'.' || c == u':'))
            return false;
    }
    return true;
}

QString textOf(const Variant& value)
{
    // Integer variants are turned into plain decimal text so that they compare with the ID strings
    // stored by LoadEnums.
    if (value.type() == Variant::Type::Long || value.type() == Variant::Type::Integer)
        return QString::number(value.toLong());
    return value.toString();
}

QStringList strings(const Variant& array)
{
    QStringList list;
    // Each item is turned into text, so a non-array variant yields whatever toArray gives.
    for (const Variant& item : array.toArray().items)
        list << item.toString();
    return list;
}

} // namespace

struct MetaData::Private
{
    // A reference to the process-wide singleton, so what one instance edits or loads is seen by
    // every other one.
    MetaDataStore& store = MetaDataStore::instance();

    // Dereferences without a check: every getter needs Initialize to have installed a document
    // first.
    pugi::xml_document& document() const { return *store.document; }

    /// Sums the checksum the check left pending, before anything changes the store.
    void settleChecksum() const
    {
        // Only CheckApplicationXML sets the flag, so without it this call does nothing.
        if (!store.checksumPending)
            return;
        // The sum is taken of the document as it is now. This is why Initialize and the edits call
        // this before they replace or change the document.
        store.keptChecksum = QString::number(X::checksum(document(), Checksum::Kind::Application));
        store.checksumPending = false;
    }

    pugi::xml_node find(const char* path, const char* key, const QString& name) const
    {
        // select gathers every node on the path and findByAttribute picks the one whose key
        // attribute equals the name.
        return X::findByAttribute(X::select(document(), QString::fromLatin1(path)), key, name);
    }
    pugi::xml_node findClass(const QString& name) const
    {
        return find("/MetaStorage/Classes/Class", "Name", name);
    }
    pugi::xml_node findClassView(const QString& name) const
    {
        return find("/MetaStorage/ClassViews/ClassView", "ClassViewName", name);
    }

    pugi::xml_node requireClass(const QString& name, const char* member) const
    {
        const pugi::xml_node element = findClass(name);
        if (!element)
            X::raise("ErrorMessageClassNotFound", angled(name), QLatin1String(member));
        return element;
    }
    pugi::xml_node requireClassView(const QString& name, const char* member) const
    {
        const pugi::xml_node element = findClassView(name);
        if (!element)
            X::raise("ErrorMessageClassViewNotFound", u' ' + angled(name), QLatin1String(member));
        return element;
    }
    /// A class view for an in-memory edit; the edits report a missing view as a class.
    pugi::xml_node requireEditedView(const QString& name, const char* member) const
    {
        const pugi::xml_node element = findClassView(name);
        if (!element)
            X::raise("ErrorMessageClassNotFound", angled(name), QLatin1String(member));
        return element;
    }
    /// A report or print form: blank and missing names raise under the member's source.
    pugi::xml_node requireReport(const char* path, const QString& name, const char* member) const
    {
        // Report names are checked for emptiness before the search, so a blank name gives its own
        // message instead of a not-found one.
        if (name.isEmpty())
            X::raise("ErrorMessageReportNameIsEmpty", {}, source(member));
        const pugi::xml_node element = find(path, "Name", name);
        if (!element)
            X::raise("ErrorMessageReportNotFound", angled(name), source(member));
        return element;
    }

    QStringList enumArray(const std::shared_ptr<CollectionW>& arrays, const QString& name,
                          const char* member) const
    {
        // A whitespace-only name counts as empty. A null collection, meaning LoadEnums has not run
        // or failed, is reported as a name not found.
        if (name.trimmed().isEmpty())
            X::raise("ErrorMessageEnumNameIsEmpty", {}, QLatin1String(member));
        if (!arrays || !arrays->Exist(name))
            X::raise("ErrorMessageEnumNameNotFound", name, QLatin1String(member));
        return strings(arrays->Item(name));
    }
};

MetaData::MetaData(QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{}

MetaData::~MetaData() = default;

void MetaData::resetForTests()
{
    // Clears the shared store for every instance at once.
    MetaDataStore::instance().reset();
}

// --- Store ------------------------------------------------------------------------------

void MetaData::Initialize()
{
    // Both roots come from system values; each points to its own "metadata" subfolder, and the
    // third folder is left unset.
    const QString application = Common::SystemValue(QStringLiteral("ApplicationPath"));
    const QString start = Common::SystemValue(QStringLiteral("StartPath"));
    const detail::MetaDataLoader::Folders folders{application + QStringLiteral("/metadata"),
                                                  start + QStringLiteral("/metadata"),
                                                  std::nullopt};
    // The path is worked out before loading, so that it can appear in the error message and be
    // kept for CheckApplicationXML.
    const QString path = folders.application + QStringLiteral("/Information.xml");
    const auto describe = [&](const Error& e) {
        // Any error inside the block is reported as "XML Parsing problem: <number>:<description>"
        // followed by a CRLF and the file path.
        return QStringLiteral("XML Parsing problem: ") + QString::number(e.number()) + u':' +
               e.description() + QStringLiteral("\r\nWhile load XMLFile: ") + path;
    };
    X::trapAs(source("Initialize"), describe, [&] {
        d->store.applicationFilePath = path;
        // Settings are cleared before the load so that nothing cached from the previous document
        // is read while the new one is merged.
        Common::clearSettingsCache();
        std::unique_ptr<pugi::xml_document> merged = detail::MetaDataLoader::load(folders);
        // Runs while the old document is still installed, so a pending sum covers the document
        // being replaced.
        d->settleChecksum();
        // Read from the merged document before it is installed; "True" matches in any letter case
        // and anything else turns the option off.
        const bool useConstraintName =
            detail::MetaDataSettings::value(*merged, QStringLiteral("UseConstraintNameAsMessage"))
                .compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
        d->store.document = std::move(merged);
        // The string index points into the old document, so it is emptied together with the swap.
        d->store.strings.clear();
        Common::setUseConstraintNameAsMessage(useConstraintName);
    });
}

void MetaData::CheckApplicationXML()
{
    trap(source("CheckApplicationXML"), [&] {
        CrcReading reading;
        // The stored sum is also kept in the store, where later readers find it.
        reading.stored = MetaDataCrc::takeStored(d->document());
        d->store.storedChecksum = reading.stored;
        // Unless it is required, only the developer's "Calculate CRC" shows the sum: it is
        // left until then, off the start-up.
        d->store.checksumPending = true;
        // The default path ends here with the sum still pending, so start-up does not pay for
        // hashing the whole document.
        if (!Common::SystemParameter(QStringLiteral("CRCRequired")).toBool())
            return;
        d->settleChecksum();
        reading.computed = d->store.keptChecksum;
        // On a match the kept sum stays as computed, ready for CalculateApplicationXML.
        if (reading.matches())
            return;
        // After a mismatch the kept sum is blanked, so a later CalculateApplicationXML shows an
        // empty value.
        d->store.keptChecksum.clear();
        // Users without full control are stopped with an error naming the application file. Users
        // with full control only see a warning and carry on.
        if (!currentUserHasFullControl())
            X::raise("ErrorMessageFailedToCheckingFile", d->store.applicationFilePath,
                     QStringLiteral("prv_CheckApplicationXML"));
        Dialogs::instance().messageBox(
            SystemText::get(QStringLiteral("MessageApplicationCrcNotCorrect"),
                            QStringLiteral("The checksum of the application metadata is not "
                                           "correct: the files were changed after it was "
                                           "written.")),
            Common::SystemValue(QStringLiteral("ApplicationTitle")), vbOKOnly | vbExclamation);
    });
}

void MetaData::CalculateApplicationXML()
{
    trap(source("CalculateApplicationXML"), [&] {
        // Computes the sum now if it was left pending, then reports it to the user as a
        // message-type error through Common::RaiseError.
        d->settleChecksum();
        Common::RaiseError(QStringLiteral("Application CRC: ") + d->store.keptChecksum,
                           QStringLiteral("CalculateApplicationXML"), false, Message);
    });
    Q_UNREACHABLE();
}

CrcReading MetaData::applicationCrc() const
{
    return trap(source("applicationCrc"), [&] {
        // take works on a private copy of the document, not on the one the store holds.
        pugi::xml_document copy;
        copy.reset(d->document());
        return MetaDataCrc::take(copy, Checksum::Kind::Application);
    });
}

// --- Classes, class views, reports and print forms -------------------------------------

TClassProperties MetaData::GetClassProperties(const QString& ClassName)
{
    return trap(source("GetClassProperties"), [&] {
        // The name is trimmed first, so "  Orders " finds class Orders, and a name of spaces only
        // is reported as not passed.
        const QString name = ClassName.trimmed();
        if (name.isEmpty())
            X::raise("ErrorMessageClassNameNotPassed", {}, QStringLiteral("GetClassProperties"));
        return MetaDataReader::classProperties(d->requireClass(name, "GetClassProperties"), name);
    });
}

std::shared_ptr<CollectionW> MetaData::GetClassAttributeCollection(const QString& ClassName)
{
    return trap(source("GetClassAttributeCollection"), [&] {
        const pugi::xml_node element =
            d->requireClass(ClassName.trimmed(), "GetClassAttributeCollection");
        // Reads the attribute elements directly under the class's Attributes element.
        return MetaDataReader::attributes(X::select(element, u"Attributes/Attribute"));
    });
}

std::shared_ptr<CollectionW> MetaData::GetClassDetails(const QString& ClassName)
{
    return trap(source("GetClassDetails"), [&] {
        // The name is trimmed, and an unknown class raises before MetaDataReader is called.
        return MetaDataReader::details(d->requireClass(ClassName.trimmed(), "GetClassDetails"));
    });
}

std::shared_ptr<CollectionW> MetaData::GetClassPrintFormReferences(const QString& ClassName)
{
    return trap(source("GetClassPrintFormReferences"), [&] {
        return MetaDataReader::printFormReferences(
            d->requireClass(ClassName.trimmed(), "GetClassPrintFormReferences"));
    });
}

TClassView MetaData::GetClassViewProperties(const QString& ClassViewName)
{
    return trap(source("GetClassViewProperties"), [&] {
        const QString name = ClassViewName.trimmed();
        // There is no check for an empty name here: a blank name reaches the lookup and is
        // reported as a class view not found.
        return MetaDataReader::classView(d->requireClassView(name, "GetClassViewProperties"), name);
    });
}

std::shared_ptr<CollectionW> MetaData::GetFilterAttributeCollection(const QString& sClassViewName)
{
    return trap(source("GetFilterAttributeCollection"), [&] {
        const char* member = "GetFilterAttributeCollection";
        const QString path = QStringLiteral("Filter/Attributes/Attribute");
        const pugi::xml_node view = d->requireClassView(sClassViewName.trimmed(), member);
        X::Nodes attributes = X::select(view, path);
        const QString parent = X::trimmedValue(view, "ParentClassViewName");
        // Only an empty own filter falls back, and only to the direct parent view; a parent with
        // no filter attributes gives an empty collection. An unknown parent view raises.
        if (attributes.empty() && !parent.isEmpty())
            attributes = X::select(d->requireClassView(parent, member), path);
        return MetaDataReader::attributes(attributes);
    });
}

TReport MetaData::GetReportProperties(const QString& ReportName)
{
    return trap(source("GetReportProperties"), [&] {
        const QString name = ReportName.trimmed();
        const pugi::xml_node element =
            d->requireReport("/MetaStorage/Reports/Report", name, "GetReportProperties");
        return MetaDataReader::report(element, name);
    });
}

std::shared_ptr<CollectionW> MetaData::GetReportAttributeCollection(const QString& ReportName)
{
    return trap(source("GetReportAttributeCollection"), [&] {
        const QString name = ReportName.trimmed();
        // Unlike GetReportProperties, a blank name is not refused up front; it ends as a report
        // not found, under the bare member name.
        const pugi::xml_node element = d->find("/MetaStorage/Reports/Report", "Name", name);
        if (!element)
            X::raise("ErrorMessageReportNotFound", angled(name),
                     QStringLiteral("GetReportAttributeCollection"));
        return MetaDataReader::attributes(X::select(element, u"Attributes/Attribute"));
    });
}

TPrintForm MetaData::GetPrintFormProperties(const QString& PrintFormName)
{
    return trap(source("GetPrintFormProperties"), [&] {
        const QString name = PrintFormName.trimmed();
        // Print forms share the report checks, so their messages are the report ones.
        const pugi::xml_node element =
            d->requireReport("/MetaStorage/PrintForms/PrintForm", name, "GetPrintFormProperties");
        return MetaDataReader::printForm(element, name);
    });
}

// --- Settings, strings, menus ----------------------------------------------------------

QString MetaData::GetSetting(const QString& sSettingName, const QString& sSectionName,
                             const QString& sAttribName)
{
    // Reads from the whole shared document; the overload below lets a caller search under any node
    // instead.
    return GetSetting(sSettingName, sSectionName, sAttribName, d->document());
}

QString MetaData::GetSetting(const QString& sSettingName, const QString& sSectionName,
                             const QString& sAttribName, const pugi::xml_node& xmlRef)
{
    return trap(source("GetSetting"), [&] {
        return detail::MetaDataSettings::value(xmlRef, sSettingName, sSectionName, sAttribName);
    });
}

QStringList MetaData::GetSettingsNameArray(const QString& sSectionName, bool IsLoadIncludes)
{
    return trap(source("GetSettingsNameArray"), [&] {
        return detail::MetaDataSettings::names(d->document(), sSectionName, IsLoadIncludes);
    });
}

QString MetaData::GetString(const QString& sStringName)
{
    return trap(source("GetString"), [&] {
        // The store's string index is tried first. When it has no answer, the code falls back to a
        // path search, which matches the name exactly, with no trimming.
        const std::optional<pugi::xml_node> indexed =
            d->store.strings.find(d->document(), X::utf8(sStringName));
        const pugi::xml_node element =
            indexed ? *indexed : d->find("/MetaStorage/Strings/String", "Name", sStringName);
        if (!element)
            Common::RaiseError(QStringLiteral("String ") + angled(sStringName) +
                                   QStringLiteral(" not found"),
                               QStringLiteral("GetString"));
        return X::value(element, "Value");
    });
}

std::shared_ptr<CollectionW> MetaData::GetMenuItems(const QString& sName)
{
    return trap(source("GetMenuItems"), [&] {
        const QString path = QStringLiteral("/MetaStorage/Menus/Menu");
        const QString member = QStringLiteral("GetMenuItems");
        // selectRequired raises when the document has no menus at all. A missing named menu raises
        // with a label like "</MetaStorage/Menus/Menu[@Name='Main']>".
        const pugi::xml_node menu =
            X::findByAttribute(X::selectRequired(d->document(), path, member), "Name", sName);
        if (!menu)
            X::raise("ErrorMessageXMLNodeNotFounded",
                     angled(path + QStringLiteral("[@Name='") + sName + QStringLiteral("']")),
                     member);
        return MetaDataReader::menuItems(menu);
    });
}

// --- Enumerations ----------------------------------------------------------------------

void MetaData::LoadEnums()
{
    trap(source("LoadEnums"), [&] {
        // Both lists are dropped first, so if the load fails the enum getters report every name as
        // not found instead of serving old values.
        d->store.enumValues.reset();
        d->store.enumIDs.reset();
        const QString serviceName = QStringLiteral("DataService");
        std::shared_ptr<IDataService> service;
        if (Common::CheckSystemReference(serviceName))
            service = Common::SystemReferenceAs<IDataService>(serviceName);
        if (!service)
            X::raise("ErrorMessageDataServiceIsNotCreated", {}, source("LoadEnums"));

        auto values = std::make_shared<CollectionW>();
        auto ids = std::make_shared<CollectionW>();
        QString group;
        VariantArray groupValues;
        VariantArray groupIDs;
        // Stores the group being built under its name and starts fresh arrays. Rows read while the
        // name is still empty are dropped here, because an empty group is never added.
        const auto closeGroup = [&] {
            if (!group.isEmpty()) {
                values->Add(std::move(groupValues), group);
                ids->Add(std::move(groupIDs), group);
            }
            groupValues = {};
            groupIDs = {};
        };
        // Null fields become empty text, so a row with a null EnumName joins the empty group.
        const auto text = [](const Variant& v) { return v.isNull() ? QString() : v.toString(); };

        const std::shared_ptr<Recordset> rows = service->LoadEnumValues();
        for (; !rows->IsEOF(); rows->MoveNext()) {
            const QString name = text(rows->Fields(QStringLiteral("EnumName")).Value());
            // Rows are grouped by runs of equal EnumName, in the order the service returns them.
            // For example, names A, A, B give group A with two items and group B with one.
            if (name != group) {
                closeGroup();
                group = name;
            }
            groupValues.items.push_back(text(rows->Fields(QStringLiteral("Value")).Value()));
            groupIDs.items.push_back(text(rows->Fields(QStringLiteral("ID")).Value()));
        }
        // Closes the last run, which the loop itself never reaches.
        closeGroup();
        rows->Close();
        // The lists are installed only after every row was read and the recordset closed.
        d->store.enumValues = std::move(values);
        d->store.enumIDs = std::move(ids);
    });
}

QStringList MetaData::GetEnumValues(const QString& sName)
{
    return trap(source("GetEnumValues"),
                [&] { return d->enumArray(d->store.enumValues, sName, "GetEnumValues"); });
}

QStringList MetaData::GetEnumIDValues(const QString& sName)
{
    return trap(source("GetEnumIDValues"),
                [&] { return d->enumArray(d->store.enumIDs, sName, "GetEnumIDValues"); });
}

Variant MetaData::GetEnumIDIndex(const QString& sName, const Variant& ID)
{
    return trap(source("GetEnumIDIndex"), [&] {
        // A null ID gives null without looking the name up, so an unknown enum name then raises
        // nothing.
        if (ID.isNull())
            return Variant::null();
        // The result is 1-based. With IDs "5", "7" and "9", an ID of 7 gives 2; an ID that is not
        // present gives null.
        const qsizetype at = GetEnumIDValues(sName).indexOf(textOf(ID));
        return at < 0 ? Variant::null() : Variant(std::int32_t(at + 1));
    });
}

// --- Class views as XML, edited in memory ----------------------------------------------

QString MetaData::GetClassViewXML(const QString& ClassViewName)
{
    return trap(source("GetClassViewXML"), [&] {
        const pugi::xml_node view = d->requireClassView(ClassViewName.trimmed(), "GetClassViewXML");
        // The second argument of serialise is true here, which GetAttributeAsXML does not pass.
        return QString::fromStdString(X::serialise(view, true));
    });
}

QString MetaData::GetAttributeAsXML(const QString& ClassName, const Variant& vAttributeName)
{
    return trap(source("GetAttributeAsXML"), [&] {
        const pugi::xml_node element = d->requireClass(ClassName.trimmed(), "GetAttributeAsXML");
        const QString name = vAttributeName.toString();
        // The first attribute whose trimmed Name equals the given text wins, and the name itself
        // is not trimmed. An unknown attribute gives an empty string rather than an error.
        for (const pugi::xml_node& attribute : X::select(element, u"Attributes/Attribute")) {
            if (X::trimmedValue(attribute, "Name") == name)
                return QString::fromStdString(X::serialise(attribute));
        }
        return QString();
    });
}

bool MetaData::IsFilterExist(const QString& ClassViewName)
{
    return trap(source("IsFilterExist"), [&] {
        // Only the presence of a Filter element counts; an empty one still counts as a filter.
        return bool(d->requireClassView(ClassViewName.trimmed(), "IsFilterExist").child("Filter"));
    });
}

void MetaData::LoadToClassViewNodes(const QString& ClassViewName, const QString& sAttribute,
                                    const QString& sCondition)
{
    trap(source("LoadToClassViewNodes"), [&] {
        d->settleChecksum();
        const QString member = QStringLiteral("LoadToClassViewNodes");
        pugi::xml_node view = d->requireClassView(ClassViewName.trimmed(), "LoadToClassViewNodes");
        const QString crlf = QStringLiteral("\r\n");
        // A condition is optional. It goes into the deepest Query/Conditions level that already
        // exists, and any missing levels are created around it.
        if (!sCondition.trimmed().isEmpty()) {
            pugi::xml_node query = view.child("Query");
            if (!query)
                appendFragment(view,
                               crlf + QStringLiteral("<Query><Conditions>") + sCondition +
                                   QStringLiteral("</Conditions></Query>") + crlf,
                               "Query", member);
            else if (!query.child("Conditions"))
                appendFragment(query,
                               QStringLiteral("<Conditions>") + sCondition +
                                   QStringLiteral("</Conditions>"),
                               "Conditions", member);
            else
                appendFragment(query.child("Conditions"), sCondition, "Condition", member);
        }
        // The attribute text is always added and follows the same rule. An empty sAttribute on a
        // view with no filter still creates an empty Filter/Attributes pair.
        pugi::xml_node filter = view.child("Filter");
        if (!filter)
            appendFragment(view,
                           crlf + QStringLiteral("<Filter><Attributes>") + sAttribute +
                               QStringLiteral("</Attributes></Filter>") + crlf,
                           "Filter", member);
        else if (!filter.child("Attributes"))
            appendFragment(filter,
                           QStringLiteral("<Attributes>") + sAttribute +
                               QStringLiteral("</Attributes>"),
                           "Attributes", member);
        else
            appendFragment(filter.child("Attributes"), sAttribute, "Attribute", member);
    });
}

void MetaData::SetClassViewFilterAttributeAttrValue(const QString& ClassViewName,
                                                    const QString& ClassAttributeName,
                                                    const QString& AttrName,
                                                    const Variant& NewValue)
{
    trap(source("SetClassViewFilterAttributeAttrValue"), [&] {
        d->settleChecksum();
        const pugi::xml_node view =
            d->requireEditedView(ClassViewName.trimmed(), "SetClassViewFilterAttributeAttrValue");
        // The name is checked only after the view has been found, so an unknown view raises first.
        if (!isXmlName(AttrName))
            throw Error(ErrorNumber::InvalidProcedureCall,
                        QStringLiteral("Invalid attribute name <") + AttrName + u'>');
        // Only the first filter attribute whose trimmed Name matches is changed. If none matches,
        // the call does nothing.
        for (pugi::xml_node attribute : X::select(view, u"Filter/Attributes/Attribute")) {
            if (X::trimmedValue(attribute, "Name") != ClassAttributeName)
                continue;
            const std::string name = X::utf8(AttrName);
            // Removing before appending moves the XML attribute to the end of the element. A
            // Missing NewValue just deletes it.
            attribute.remove_attribute(name.c_str());
            if (!NewValue.isMissing())
                attribute.append_attribute(name.c_str())
                    .set_value(X::utf8(NewValue.toString()).c_str());
            return;
        }
    });
}

void MetaData::SetClassViewQueryParts(const TClassView& vClassView)
{
    trap(source("SetClassViewQueryParts"), [&] {
        d->settleChecksum();
        pugi::xml_node view =
            d->requireEditedView(vClassView.Name.trimmed(), "SetClassViewQueryParts");
        pugi::xml_node old = view.child("Query");
        // The new Query goes in right before the old one, so it keeps the old one's place among
        // the view's children.
        pugi::xml_node query =
            old ? view.insert_child_before("Query", old) : view.append_child("Query");
        const std::pair<const char*, const QString*> parts[] = {
            {"SelectPart", &vClassView.Query.SelectPart},
            {"FromPart", &vClassView.Query.FromPart},
            {"WherePart", &vClassView.Query.WherePart}};
        // The attribute setters escape quotes, "<" and "&" when the store is serialised.
        for (const auto& [name, value] : parts) {
            // Blank parts are left out instead of being written as empty attributes.
            if (!value->trimmed().isEmpty())
                query.append_attribute(name).set_value(X::utf8(*value).c_str());
        }
        // A view that had no Query gets only the three parts just written.
        if (!old)
            return;
        // The view's own grouping and sort order outlive every rebuild of its parts.
        for (const char* kept : {"GroupPart", "HavingPart", "OrderPart"}) {
            if (const pugi::xml_attribute part = old.attribute(kept))
                query.append_attribute(kept).set_value(part.value());
        }
        if (const pugi::xml_node conditions = old.child("Conditions"))
            query.append_move(conditions);
        view.remove_child(old);
    });
}

} // namespace kv
