/*
 * Checks a set of metadata XML files with libxml2. Each file is parsed, validated against the
 * schema and a strict copy of it, and has its classes, class views, print forms and reports
 * entered into shared name tables before any cross-reference is checked. run loads
 * Information.xml, System.xml, Localization.xml and the listed includes in that order, then checks
 * sections, references and strings against the completed tables. Only when no error was counted
 * does it check the CRC settings and, given a data source, the classes and views that take effect.
 * Findings are kept as "file:line: error|warning: message" lines.
 */
#include "MetadataChecker.h"

#include "DataSourceChecker.h"

#include <Common.h>
#include <Error.h>
#include <MetaData.h>
#include <MetaDataCrc.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlschemas.h>

#include <algorithm>
#include <utility>

namespace {

QString text(const xmlChar* utf8)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(utf8));
}

/// The attribute's text, or a null string when the element lacks it.
QString attribute(xmlNodePtr node, const char* name)
{
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value)
        return {};
    const QString result = text(value);
    xmlFree(value);
    // A present but empty attribute becomes an empty, non-null string. Callers can therefore tell
    // it from a missing attribute, which stays null.
    return result.isNull() ? QStringLiteral("") : result;
}

bool isElement(xmlNodePtr node, const char* name)
{
    // Null nodes and non-element nodes such as text never match.
    return node && node->type == XML_ELEMENT_NODE &&
           xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

/// The child elements of parent named name.
std::vector<xmlNodePtr> children(xmlNodePtr parent, const char* name)
{
    std::vector<xmlNodePtr> result;
    if (!parent)
        return result;
    // Only direct children are scanned, in document order; deeper elements are reached through
    // select.
    for (xmlNodePtr node = parent->children; node; node = node->next) {
        if (isElement(node, name))
            result.push_back(node);
    }
    return result;
}

xmlNodePtr child(xmlNodePtr parent, const char* name)
{
    const std::vector<xmlNodePtr> found = children(parent, name);
    // The first matching child, or null when there is none; later siblings with the same name are
    // ignored.
    return found.empty() ? nullptr : found.front();
}

/// The elements a "/"-separated path of names selects below parent.
std::vector<xmlNodePtr> select(xmlNodePtr parent, const QString& path)
{
    // Each step replaces the current set with all matching children of every node in it. From the
    // root, 'Classes/Class' gives every Class under every Classes element, and a step that finds
    // nothing empties the result.
    std::vector<xmlNodePtr> current{parent};
    for (const QString& step : path.split(u'/')) {
        std::vector<xmlNodePtr> next;
        const QByteArray name = step.toUtf8();
        for (xmlNodePtr node : current) {
            for (xmlNodePtr found : children(node, name.constData()))
                next.push_back(found);
        }
        current = std::move(next);
    }
    return current;
}

QString quoted(const QString& name)
{
    return u'\'' + name + u'\'';
}

/// The %1, %2 ... in a string's text.
QSet<QString> placeholders(const QString& text)
{
    // Each %-number is one token, so '%12' is the placeholder %12, not %1 followed by 2. Repeats
    // collapse in the set.
    static const QRegularExpression marker(QStringLiteral("%[0-9]+"));
    QSet<QString> found;
    for (const QRegularExpressionMatch& match : marker.globalMatch(text))
        found.insert(match.captured());
    return found;
}

bool isReferenceType(const QString& type)
{
    return type == QLatin1String("Reference") || type == QLatin1String("ReferenceSet");
}

bool isEnumType(const QString& type)
{
    return type == QLatin1String("Enum") || type == QLatin1String("EnumSet");
}

} // namespace

struct MetadataChecker::File
{
    QString path;
    // A redefining file may take over earlier names, and its strings are translations. framework
    // marks System.xml, whose names the application may shadow.
    bool redefining = false;
    bool framework = false;
    xmlDocPtr document = nullptr;
    // Each File owns its parsed document and frees it when destroyed.
    ~File() { xmlFreeDoc(document); }
    xmlNodePtr root() const { return xmlDocGetRootElement(document); }
};

struct MetadataChecker::Definition
{
    // The unique_ptr entries of m_files keep each File at a fixed address, so this pointer stays
    // valid while m_files holds them.
    const File* file = nullptr;
    long line = 0;
};

MetadataChecker::MetadataChecker(Options options)
    : m_options(std::move(options))
{}

MetadataChecker::~MetadataChecker()
{
    m_files.clear();
    xmlSchemaFree(m_schema);
    xmlSchemaFree(m_strictSchema);
}

void MetadataChecker::error(const QString& file, long line, const QString& message)
{
    // Only errors are counted. That count is what run and validate return, so warnings never
    // change the result.
    ++m_errors;
    m_lines << file + u':' + QString::number(line) + QStringLiteral(": error: ") + message;
}

void MetadataChecker::warning(const QString& file, long line, const QString& message)
{
    m_lines << file + u':' + QString::number(line) + QStringLiteral(": warning: ") + message;
}

namespace {

/// libxml2's messages with their lines.
struct Problem
{
    long line = 0;
    QString message;
};
using Problems = std::vector<Problem>;

// Serves both as a validation-context handler and as the global structured handler. Messages
// without text are dropped, and the rest are trimmed of surrounding whitespace.
void collectError(void* data, xmlErrorPtr error)
{
    if (!error || !error->message)
        return;
    static_cast<Problems*>(data)->push_back(
        {error->line, QString::fromUtf8(error->message).trimmed()});
}

Problems validateWith(xmlSchemaPtr schema, xmlDocPtr document)
{
    Problems problems;
    xmlSchemaValidCtxtPtr context = xmlSchemaNewValidCtxt(schema);
    xmlSchemaSetValidStructuredErrors(context, collectError, &problems);
    // The return value of the validation is not used; the collected messages alone decide what is
    // reported.
    xmlSchemaValidateDoc(context, document);
    xmlSchemaFreeValidCtxt(context);
    return problems;
}

} // namespace

bool MetadataChecker::load(const QString& path, bool redefining, bool framework)
{
    if (!QFileInfo::exists(path)) {
        error(path, 1, QStringLiteral("the file does not exist"));
        return false;
    }
    auto file = std::make_unique<File>();
    file->path = path;
    file->redefining = redefining;
    file->framework = framework;
    Problems problems;
    // Parse errors go to the process-wide libxml2 handler, so it points at the local list only for
    // this read and is reset right after.
    xmlSetStructuredErrorFunc(&problems, collectError);
    // XML_PARSE_NONET keeps the parser from fetching anything over the network, and
    // XML_PARSE_NOWARNING suppresses its warnings.
    file->document = xmlReadFile(QFile::encodeName(path).constData(), nullptr,
                                 XML_PARSE_NONET | XML_PARSE_NOWARNING);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    for (const Problem& problem : problems)
        error(path, problem.line, problem.message);
    // A file that does not parse is neither validated nor collected, and stays out of m_files.
    if (!file->document)
        return false;
    validate(*file);
    // Names are collected at load time, so define sees the definitions of every earlier file.
    collect(*file);
    m_files.push_back(std::move(file));
    return true;
}

void MetadataChecker::validate(File& file)
{
    // Without a schema, both validation and the unread-attribute warnings are skipped; loadSchema
    // has already counted an error for that.
    if (!m_schema)
        return;
    for (const Problem& problem : validateWith(m_schema, file.document))
        error(file.path, problem.line, problem.message);
    warnUnreadAttributes(file);
}

void MetadataChecker::warnUnreadAttributes(File& file)
{
    if (!m_strictSchema)
        return;
    // Matches libxml2's wording for an attribute the strict schema rejects, capturing the element
    // and attribute names. Other strict-schema messages are dropped, since validation against the
    // normal schema reports them.
    static const QRegularExpression unread(
        QStringLiteral("^Element '([^']+)', attribute '([^']+)': The attribute '[^']+' is not "
                       "allowed\\.$"));
    for (const Problem& problem : validateWith(m_strictSchema, file.document)) {
        const QRegularExpressionMatch match = unread.match(problem.message);
        if (match.hasMatch())
            warning(file.path, problem.line,
                    QStringLiteral("the program does not read attribute ") +
                        quoted(match.captured(2)) + QStringLiteral(" of <") + match.captured(1) +
                        QStringLiteral(">; a misspelling?"));
    }
}

void MetadataChecker::define(QHash<QString, Definition>& table, const QString& kind, File& file,
                             xmlNodePtr node, const QString& name)
{
    const long line = xmlGetLineNo(node);
    const auto found = table.constFind(name);
    if (found == table.cend()) {
        table.insert(name, Definition{&file, line});
        return;
    }
    // A second definition within one file is always an error, whether or not the file is
    // redefining.
    if (found->file == &file) {
        error(file.path, line,
              kind + u' ' + quoted(name) + QStringLiteral(" is defined twice (first at line ") +
                  QString::number(found->line) + u')');
        return;
    }
    // A redefining file, such as Localization.xml or a redefinition include, takes the name over,
    // and later checks treat its definition as the one in effect.
    if (file.redefining) {
        table.insert(name, Definition{&file, line});
        return;
    }
    // The application may shadow the framework's elements; two files that both add the
    // same name leave one of them unreachable.
    if (found->file->framework || file.framework)
        return;
    // For example, two ordinary files, such as Information.xml and a plain include, that both
    // define class 'Order' give this error at the second definition.
    error(file.path, line,
          kind + u' ' + quoted(name) + QStringLiteral(" is defined twice (first at ") +
              found->file->path + u':' + QString::number(found->line) + u')');
}

void MetadataChecker::collect(File& file)
{
    const xmlNodePtr root = file.root();
    if (!isElement(root, "MetaStorage"))
        return;
    // Names are trimmed before entering a table, so ' Order' and 'Order' are one name; apart from
    // that, the tables are case-sensitive.
    for (xmlNodePtr node : select(root, QStringLiteral("Classes/Class")))
        define(m_classes, QStringLiteral("class"), file, node, attribute(node, "Name").trimmed());
    for (xmlNodePtr node : select(root, QStringLiteral("ClassViews/ClassView")))
        define(m_views, QStringLiteral("class view"), file, node,
               attribute(node, "ClassViewName").trimmed());
    for (xmlNodePtr node : select(root, QStringLiteral("PrintForms/PrintForm")))
        define(m_printForms, QStringLiteral("print form"), file, node,
               attribute(node, "Name").trimmed());
    for (xmlNodePtr node : select(root, QStringLiteral("Reports/Report")))
        define(m_reports, QStringLiteral("report"), file, node, attribute(node, "Name").trimmed());
    // Strings of redefining files are translations and stay out of m_frameworkStrings, which
    // checkStrings compares them with. For a name in several other files, the last loaded value is
    // kept.
    if (file.redefining)
        return;
    for (xmlNodePtr node : select(root, QStringLiteral("Strings/String")))
        m_frameworkStrings.insert(attribute(node, "Name"), attribute(node, "Value"));
}

bool MetadataChecker::requireName(const QHash<QString, Definition>& table, const File& file,
                                  xmlNodePtr node, const char* name, const QString& kind)
{
    // An empty or missing value passes; only a name that is given and unknown is an error.
    const QString value = attribute(node, name).trimmed();
    if (value.isEmpty() || table.contains(value))
        return true;
    error(file.path, xmlGetLineNo(node),
          QLatin1String(name) + QStringLiteral(": no ") + kind + u' ' + quoted(value));
    return false;
}

void MetadataChecker::checkAttributes(const File& file, xmlNodePtr attributes, const QString& owner)
{
    QSet<QString> names;
    for (xmlNodePtr node : children(attributes, "Attribute")) {
        const long line = xmlGetLineNo(node);
        const QString name = attribute(node, "Name").trimmed();
        // Names compare in upper case, so 'Code' and 'CODE' in one list are a duplicate. Each list
        // gets its own set.
        if (names.contains(name.toUpper()))
            error(file.path, line,
                  QStringLiteral("attribute ") + quoted(name) +
                      QStringLiteral(" is defined twice in ") + owner);
        names.insert(name.toUpper());
        const QString type = attribute(node, "Type");
        if (isReferenceType(type) && attribute(node, "MasterClassName").trimmed().isEmpty())
            error(file.path, line,
                  QStringLiteral("attribute ") + quoted(name) + QStringLiteral(" of type ") + type +
                      QStringLiteral(" needs MasterClassName"));
        if (isEnumType(type) && attribute(node, "EnumName").trimmed().isEmpty())
            error(file.path, line,
                  QStringLiteral("attribute ") + quoted(name) + QStringLiteral(" of type ") + type +
                      QStringLiteral(" needs EnumName"));
        // The type rules above demand the name, while requireName checks that a given name exists,
        // so a reference attribute can fail both ways.
        requireName(m_classes, file, node, "MasterClassName", QStringLiteral("class"));
        requireName(m_views, file, node, "MasterViewName", QStringLiteral("class view"));
        const QString enumName = attribute(node, "EnumName").trimmed();
        // Only Enum and EnumSet attributes with a name are kept for the data source check; an
        // EnumName on any other type is ignored there.
        if (isEnumType(type) && !enumName.isEmpty())
            m_enumUses.push_back(EnumUse{enumName, file.path, line});
        const QString masterView = attribute(node, "MasterViewName").trimmed();
        // Each master view named here must later have a column named Value when checked against
        // the data source.
        if (!masterView.isEmpty())
            m_masterViews.insert(masterView);
        noteUse(node);
    }
}

/// Remembers which class a view lists: menu items and details name both, a reference
/// attribute its master class and view.
void MetadataChecker::noteUse(xmlNodePtr node)
{
    QString view = attribute(node, "ClassViewName").trimmed();
    QString className = attribute(node, "ClassName").trimmed();
    // ClassViewName and ClassName come first. Only a node without ClassViewName falls back to the
    // master pair, so a node with a view but no class records nothing.
    if (view.isEmpty()) {
        view = attribute(node, "MasterViewName").trimmed();
        className = attribute(node, "MasterClassName").trimmed();
    }
    // The first class recorded for a view wins; later uses with another class do not change it.
    if (!view.isEmpty() && !className.isEmpty() && !m_viewClasses.contains(view))
        m_viewClasses.insert(view, className);
}

void MetadataChecker::checkMenuItems(const File& file, xmlNodePtr parent)
{
    // Each call has its own set, so item names need only differ among siblings; the same name
    // under two parents is accepted.
    QSet<QString> names;
    for (xmlNodePtr item : children(parent, "Item")) {
        const long line = xmlGetLineNo(item);
        const QString name = attribute(item, "Name").trimmed();
        if (names.contains(name.toUpper()))
            error(file.path, line,
                  QStringLiteral("menu item ") + quoted(name) + QStringLiteral(" is used twice"));
        names.insert(name.toUpper());
        if (attribute(item, "Operation") == QLatin1String("OpenList") &&
            attribute(item, "ClassViewName").trimmed().isEmpty())
            error(file.path, line,
                  QStringLiteral("menu item ") + quoted(name) +
                      QStringLiteral(": OpenList needs ClassViewName"));
        requireName(m_views, file, item, "ClassViewName", QStringLiteral("class view"));
        requireName(m_classes, file, item, "ClassName", QStringLiteral("class"));
        noteUse(item);
        // Recurses into the item's own Item children, so nested menus get the same checks.
        checkMenuItems(file, item);
    }
}

void MetadataChecker::checkStrings(const File& file)
{
    QHash<QString, long> seen;
    for (xmlNodePtr node : select(file.root(), QStringLiteral("Strings/String"))) {
        const QString name = attribute(node, "Name");
        const long line = xmlGetLineNo(node);
        if (seen.contains(name))
            warning(file.path, line,
                    QStringLiteral("string ") + quoted(name) +
                        QStringLiteral(" is defined twice (first at line ") +
                        QString::number(seen.value(name)) + u')');
        seen.insert(name, line);
        if (!file.redefining)
            continue;
        const auto original = m_frameworkStrings.constFind(name);
        if (original == m_frameworkStrings.cend()) {
            warning(file.path, line,
                    QStringLiteral("string ") + quoted(name) +
                        QStringLiteral(" translates no string of the framework or the "
                                       "application"));
            continue;
        }
        // The program fills %1, %2 ... in: a translation must keep the same ones.
        const QSet<QString> expected = placeholders(*original);
        // Only the set matters: '%2 of %1' keeps the placeholders of '%1 of %2', while '%1 only'
        // is warned about with '%1 %2'.
        if (expected == placeholders(attribute(node, "Value")))
            continue;
        QStringList names(expected.cbegin(), expected.cend());
        names.sort();
        warning(file.path, line,
                QStringLiteral("string ") + quoted(name) +
                    QStringLiteral(" does not keep the placeholders of the original (") +
                    names.join(u' ') + u')');
    }
}

void MetadataChecker::checkReferences(const File& file)
{
    const xmlNodePtr root = file.root();
    for (xmlNodePtr node : select(root, QStringLiteral("Classes/Class"))) {
        const QString name = attribute(node, "Name").trimmed();
        // child takes the first Attributes element. A class without one passes null, and its
        // attribute list is empty.
        const xmlNodePtr attributes = child(node, "Attributes");
        checkAttributes(file, attributes, QStringLiteral("class ") + quoted(name));
        const QString caption = attribute(node, "FormCaptionAttributeName").trimmed();
        // An empty caption needs no attribute. Otherwise one attribute must match it exactly after
        // trimming, case included.
        bool known = caption.isEmpty();
        for (xmlNodePtr a : children(attributes, "Attribute"))
            known = known || attribute(a, "Name").trimmed() == caption;
        if (!known)
            error(file.path, xmlGetLineNo(node),
                  QStringLiteral("FormCaptionAttributeName: class ") + quoted(name) +
                      QStringLiteral(" has no attribute ") + quoted(caption));
        for (xmlNodePtr detail : select(node, QStringLiteral("Details/Detail"))) {
            requireName(m_classes, file, detail, "ClassName", QStringLiteral("class"));
            requireName(m_views, file, detail, "ClassViewName", QStringLiteral("class view"));
            noteUse(detail);
        }
        for (xmlNodePtr reference :
             select(node, QStringLiteral("PrintFormReferences/PrintFormReference")))
            requireName(m_printForms, file, reference, "PrintFormName",
                        QStringLiteral("print form"));
    }
    for (xmlNodePtr view : select(root, QStringLiteral("ClassViews/ClassView"))) {
        // Filter attributes go through the same checks as a class's, so their references and
        // enumerations are recorded too. A view without Filter/Attributes passes null and checks
        // nothing.
        checkAttributes(file,
                        select(view, QStringLiteral("Filter/Attributes")).empty()
                            ? nullptr
                            : select(view, QStringLiteral("Filter/Attributes")).front(),
                        QStringLiteral("the filter of ") +
                            quoted(attribute(view, "ClassViewName").trimmed()));
        requireName(m_views, file, view, "ParentClassViewName", QStringLiteral("class view"));
    }
    for (xmlNodePtr menu : select(root, QStringLiteral("Menus/Menu")))
        checkMenuItems(file, menu);
    for (xmlNodePtr form : select(root, QStringLiteral("PrintForms/PrintForm"))) {
        const QString templateName = attribute(form, "TemplateName").trimmed();
        // Only non-framework forms need a template file, always looked up under the application
        // folder's printforms.
        if (file.framework || templateName.isEmpty())
            continue;
        const QString path = m_options.application + QStringLiteral("/printforms/") + templateName;
        if (!QFileInfo(path).isFile())
            error(file.path, xmlGetLineNo(form),
                  QStringLiteral("TemplateName: no file ") + quoted(path));
    }
    checkStrings(file);
}

void MetadataChecker::checkSections(const File& main)
{
    // The framework's elements are added to the application file's sections, so each one
    // must be there, even empty.
    static const char* const sections[] = {"Settings",   "Strings", "Menus/Menu", "Classes",
                                           "ClassViews", "Reports", "PrintForms"};
    for (const char* section : sections) {
        const QString path = QString::fromLatin1(section);
        // 'Menus/Menu' needs at least one Menu element, not just the Menus section. A missing
        // section is reported at the root element's line.
        if (select(main.root(), path).empty())
            error(main.path, xmlGetLineNo(main.root()),
                  QStringLiteral("no <") + path +
                      QStringLiteral("> section: the framework's elements are added to it"));
    }
}

void MetadataChecker::checkChecksums()
{
    const QString system = m_options.start + QStringLiteral("/metadata/System.xml");
    const QString information = m_options.application + QStringLiteral("/metadata/Information.xml");
    try {
        // The framework file's CRC is checked on that file alone. The application's CRC comes from
        // the merged metadata that Initialize loads below.
        if (!kv::MetaDataCrc::ofFile(system, kv::Checksum::Kind::System).matches())
            error(system, 1, QStringLiteral("the CRC setting is stale"));
        kv::Common::setSystemValue(QStringLiteral("ApplicationPath"), m_options.application);
        kv::Common::setSystemValue(QStringLiteral("StartPath"), m_options.start);
        m_metaData = std::make_shared<kv::MetaData>();
        m_metaData->Initialize();
        if (!m_metaData->applicationCrc().matches())
            error(information, 1,
                  QStringLiteral("the CRC setting is stale; run kv-metadata crc write "
                                 "--application ") +
                      m_options.application);
    } catch (const kv::Error& e) {
        m_metaData.reset();
        error(information, 1, e.description());
    }
}

void MetadataChecker::checkDataSource()
{
    // m_files.front() is Information.xml here: run gets this far only with no errors, so that file
    // loaded first.
    const File& main = *m_files.front();
    kv::Common::setServiceReference(QStringLiteral("MetaData"), m_metaData);
    // The callback turns DataSourceChecker's reports into this checker's errors and warnings, so
    // its errors count like any other.
    DataSourceChecker checker(
        *m_metaData, m_options.dataSource,
        [this](const DataSourceChecker::Located& at, bool isError, const QString& message) {
            if (isError)
                error(at.file, at.line, message);
            else
                warning(at.file, at.line, message);
        });
    if (!checker.connect({QString(), main.path, xmlGetLineNo(main.root())}))
        return;
    std::vector<DataSourceChecker::Located> uses;
    for (const EnumUse& use : m_enumUses)
        uses.push_back({use.name, use.file, use.line});
    checker.checkEnumerations(uses);
    // In file order, each name where it takes effect.
    const auto effective = [](const QHash<QString, Definition>& table, const QString& name,
                              const File& file, long line) {
        const auto found = table.constFind(name);
        // A node counts only when the table's entry is this very file and line. A class in
        // Information.xml and again in System.xml is checked once, at the Information.xml
        // definition the table kept.
        return found != table.cend() && found->file == &file && found->line == line;
    };
    for (const std::unique_ptr<File>& file : m_files) {
        for (xmlNodePtr node : select(file->root(), QStringLiteral("Classes/Class"))) {
            const QString name = attribute(node, "Name").trimmed();
            const long line = xmlGetLineNo(node);
            if (!effective(m_classes, name, *file, line))
                continue;
            QHash<QString, long> attributeLines;
            // The lines are keyed by trimmed upper-case name, as checkClass looks them up; with
            // two attributes of one name, the later line wins.
            for (xmlNodePtr a : select(node, QStringLiteral("Attributes/Attribute")))
                attributeLines.insert(attribute(a, "Name").trimmed().toUpper(), xmlGetLineNo(a));
            checker.checkClass({name, file->path, line}, attributeLines);
        }
        for (xmlNodePtr node : select(file->root(), QStringLiteral("ClassViews/ClassView"))) {
            const QString name = attribute(node, "ClassViewName").trimmed();
            const long line = xmlGetLineNo(node);
            // A view with no recorded class gets an empty class name and is checked as a view only
            // code reads.
            if (effective(m_views, name, *file, line))
                checker.checkView({name, file->path, line}, m_viewClasses.value(name),
                                  m_masterViews.contains(name));
        }
    }
    kv::Common::setServiceReference(QStringLiteral("MetaData"), nullptr);
}

namespace {

/// The schema, or null with the parser's messages in problems.
xmlSchemaPtr parseSchema(const QByteArray& text, Problems& problems)
{
    xmlSchemaParserCtxtPtr parser = xmlSchemaNewMemParserCtxt(text.constData(), int(text.size()));
    xmlSchemaSetParserStructuredErrors(parser, collectError, &problems);
    // The schema document's own syntax errors come through the global handler.
    xmlSetStructuredErrorFunc(&problems, collectError);
    xmlSchemaPtr schema = xmlSchemaParse(parser);
    // Resetting the global handler keeps later libxml2 errors out of this call's list.
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    xmlSchemaFreeParserCtxt(parser);
    return schema;
}

} // namespace

void MetadataChecker::loadSchema()
{
    const QString path = m_options.schema.isEmpty()
                             ? m_options.start + QStringLiteral("/metadata/KVMetadata.xsd")
                             : m_options.schema;
    QFile file(path);
    const QByteArray text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    Problems problems;
    m_schema = text.isEmpty() ? nullptr : parseSchema(text, problems);
    if (!m_schema) {
        error(path, problems.empty() ? 1 : std::max(1L, problems.front().line),
              QStringLiteral("the schema cannot be read: ") +
                  (problems.empty() ? QString() : problems.front().message));
        return;
    }
    // The strict copy drops the anyAttribute wildcard marked kv:check="warn", so attributes that
    // only this wildcard admitted are "not allowed" there. If the copy fails to parse,
    // m_strictSchema is null and those warnings are skipped.
    QByteArray strict = text;
    strict.replace(R"(<xs:anyAttribute kv:check="warn" processContents="skip"/>)", "");
    m_strictSchema = parseSchema(strict, problems);
}

int MetadataChecker::validate(const QStringList& files)
{
    loadSchema();
    // Each file is neither redefining nor framework, so a name defined in two of them is an error;
    // no references are checked.
    for (const QString& file : files)
        load(file, false, false);
    return m_errors;
}

int MetadataChecker::run()
{
    const QString metadata = m_options.application + QStringLiteral("/metadata/");
    loadSchema();

    // Load order matters for define. The first definition is kept, System.xml neither replaces nor
    // clashes with it, and Localization.xml and redefinition includes replace it.
    const bool parsed = load(metadata + QStringLiteral("Information.xml"), false, false);
    load(m_options.start + QStringLiteral("/metadata/System.xml"), false, true);
    load(metadata + QStringLiteral("Localization.xml"), true, false);
    if (parsed) {
        const xmlNodePtr root = m_files.front()->root();
        for (xmlNodePtr include : select(root, QStringLiteral("Settings/Includes/Include"))) {
            // Include addresses are relative to the metadata folder. A missing file is an error at
            // its Include line and is not loaded.
            const QString path = metadata + attribute(include, "Address").trimmed();
            if (!QFileInfo(path).isFile()) {
                error(m_files.front()->path, xmlGetLineNo(include),
                      QStringLiteral("Address: no file ") + quoted(path));
                continue;
            }
            // Type "MetaDataRedifinition" loads the include as redefining; any other type loads it
            // as an ordinary file.
            load(path, attribute(include, "Type") == QLatin1String("MetaDataRedifinition"), false);
        }
    }
    if (parsed)
        checkSections(*m_files.front());
    // References are checked only after every file has loaded, so a name defined in a later file
    // still counts.
    for (const std::unique_ptr<File>& file : m_files)
        checkReferences(*file);
    // Any error so far ends the run before the CRC and data source checks.
    if (m_errors != 0)
        return m_errors;
    checkChecksums();
    // The data source check needs both the MetaData object built by checkChecksums and a data
    // source option.
    if (m_metaData && !m_options.dataSource.isEmpty())
        checkDataSource();
    return m_errors;
}
