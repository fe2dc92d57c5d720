// Feeds the metadata loader and merge with arbitrary files, then reads everything the
// merged store holds through the accessors and edits it in memory. Any kv::Error is an
// expected answer to bad input; a crash, a sanitizer report or a hang is a finding.
//
// The input is split at "\n====\n" into Information.xml, Localization.xml, Inc1.xml and
// Inc2.xml of the application folder; the framework file is the real System.xml.

#include <CollectionW.h>
#include <Common.h>
#include <Error.h>
#include <MetaData.h>
#include <MetaDataStore.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <pugixml.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace {

using kv::MetaData;

/// A start folder with the framework file and an application folder the input fills.
struct Folders
{
    QTemporaryDir dir;
    QString application = dir.path() + QStringLiteral("/app/metadata/");

    Folders()
    {
        QDir().mkpath(dir.path() + QStringLiteral("/start/metadata"));
        QDir().mkpath(application);
        QFile::copy(QStringLiteral(KV_SYSTEM_XML),
                    dir.path() + QStringLiteral("/start/metadata/System.xml"));
        kv::Common::setSystemValue(QStringLiteral("StartPath"),
                                   dir.path() + QStringLiteral("/start"));
        kv::Common::setSystemValue(QStringLiteral("ApplicationPath"),
                                   dir.path() + QStringLiteral("/app"));
    }
};

void attempt(const std::function<void()>& call)
{
    try {
        call();
    } catch (const kv::Error&) {
    }
}

/// Values of one attribute over the store's elements at a path, at most a few.
QStringList keys(const char* path, const char* attribute)
{
    QStringList found;
    for (const pugi::xpath_node& node :
         kv::detail::MetaDataStore::instance().document->select_nodes(path)) {
        found << QString::fromUtf8(node.node().attribute(attribute).value());
        if (found.size() == 8)
            break;
    }
    return found;
}

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

/// A string read through the store's index is the Value of the first String of that Name,
/// and an error when a String without a Name comes first, as a walk over them all finds.
void checkString(MetaData& m, const QString& name)
{
    const std::string wanted = name.toStdString();
    std::optional<QString> expected;
    for (const pugi::xpath_node& node :
         kv::detail::MetaDataStore::instance().document->select_nodes(
             "/MetaStorage/Strings/String")) {
        const pugi::xml_attribute key = node.node().attribute("Name");
        if (!key)
            break;
        if (wanted == key.value()) {
            expected = QString::fromUtf8(node.node().attribute("Value").value());
            break;
        }
    }
    std::optional<QString> read;
    attempt([&] { read = m.GetString(name); });
    check(read == expected);
}

void readEverything(MetaData& m)
{
    for (const QString& name : keys("/MetaStorage/Classes/Class", "Name")) {
        attempt([&] { m.GetClassProperties(name); });
        attempt([&] { m.GetClassAttributeCollection(name); });
        attempt([&] { m.GetClassDetails(name); });
        attempt([&] { m.GetClassPrintFormReferences(name); });
        attempt([&] { m.GetAttributeAsXML(name, QStringLiteral("ID")); });
    }
    for (const QString& name : keys("/MetaStorage/ClassViews/ClassView", "ClassViewName")) {
        attempt([&] { m.GetClassViewProperties(name); });
        attempt([&] { m.GetFilterAttributeCollection(name); });
        attempt([&] { m.GetClassViewXML(name); });
        attempt([&] {
            m.LoadToClassViewNodes(
                name, QStringLiteral("<Attribute Name=\"F\" Type=\"String\"/>"),
                QStringLiteral("<Condition AttributeName=\"F\" Value=\"F &lt; @F\"/>"));
        });
        attempt([&] {
            m.SetClassViewFilterAttributeAttrValue(name, QStringLiteral("F"),
                                                   QStringLiteral("Visible"));
        });
        attempt([&] {
            kv::TClassView view = m.GetClassViewProperties(name);
            view.Query.SelectPart = QStringLiteral("SELECT \"<&>\"");
            m.SetClassViewQueryParts(view);
            m.GetClassViewProperties(name);
        });
    }
    for (const QString& name : keys("/MetaStorage/Reports/Report", "Name")) {
        attempt([&] { m.GetReportProperties(name); });
        attempt([&] { m.GetReportAttributeCollection(name); });
    }
    for (const QString& name : keys("/MetaStorage/PrintForms/PrintForm", "Name"))
        attempt([&] { m.GetPrintFormProperties(name); });
    for (const QString& name : keys("/MetaStorage/Menus/Menu", "Name"))
        attempt([&] { m.GetMenuItems(name); });
    for (const QString& name : keys("/MetaStorage/Strings/String", "Name"))
        checkString(m, name);
    for (const QString& name : keys("/MetaStorage/Settings/Setting", "Name"))
        attempt([&] { m.GetSetting(name); });
    attempt([&] { m.GetSettingsNameArray(QStringLiteral("Includes/Include"), true); });
    attempt([&] { m.applicationCrc(); });
}

void writeFile(const QString& path, std::string_view content)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content.data(), qint64(content.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static int argc = 1;
    static char name[] = "kv_metadata_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static Folders folders;
    static const auto metaData = std::make_shared<MetaData>();
    static const bool published = [] {
        // Error texts come through the store, as in the program.
        kv::Common::setServiceReference(QStringLiteral("MetaData"), metaData);
        return true;
    }();
    (void)published;

    std::string_view input(reinterpret_cast<const char*>(data), size);
    const char* const files[] = {"Information.xml", "Localization.xml", "Inc1.xml", "Inc2.xml"};
    for (const char* file : files) {
        const std::size_t split = input.find("\n====\n");
        const std::string_view part = input.substr(0, split);
        const QString path = folders.application + QLatin1String(file);
        if (part.empty() && split == std::string_view::npos)
            QFile::remove(path);
        else
            writeFile(path, part);
        input = split == std::string_view::npos ? std::string_view() : input.substr(split + 6);
    }

    // The previous input's store stays, as on a reload in the program: error texts of a
    // failing load are looked up in it.
    kv::Common::ClearErrorCollection();
    attempt([&] {
        metaData->Initialize();
        readEverything(*metaData);
    });
    kv::Common::ClearErrorCollection();
    return 0;
}
