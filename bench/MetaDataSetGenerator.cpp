/*
 * Builds a synthetic metadata set as XML text and writes it under a root folder: a system file, a
 * main application file, a localisation file and a number of include files. Small helpers build
 * the fragments by string concatenation and wrap them in a section element and then in the
 * MetaStorage document. split divides the requested class and view counts between the main file,
 * the appending includes and the last, redefining include. write must keep its order: the system
 * file is saved and given its CRC first, and the application CRC is computed from a fresh MetaData
 * only after every application file exists. files lists the paths in the same order write indexes
 * them.
 */
#include "MetaDataSetGenerator.h"

#include <Checksum.h>
#include <Common.h>
#include <MetaData.h>
#include <MetaDataCrc.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTextStream>

namespace kv::bench {

namespace {

// Cycled by attribute index modulo its ten entries, so Field10 again gets "String", Field12 gets
// "Float", and Field5 and Field6 are the Enum and Reference attributes of the first ten.
const char* const attributeTypes[] = {"String", "Long",      "Float",    "Date", "Boolean",
                                      "Enum",   "Reference", "DateTime", "Time", "EnumSet"};

// Truncates any earlier file, so running the generator twice over one root leaves only the new
// set; qFatal stops the process when the file cannot be opened.
void save(const QString& path, const QString& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(text.toUtf8());
}

// Each class points forward to class index + 1: its Detail names Class<index+1> and View<index+1>,
// and every Reference attribute names Class<index+1> as its master.
QString classXml(int index, int attributes, const QString& caption)
{
    QString xml;
    QTextStream out(&xml);
    // Example: index 3 with caption "Class" gives Name="Class3" FormCaption="Class 3"
    // TableName="Table3" HasTimeStamp="True"; even indices get "False".
    out << "    <Class Name=\"Class" << index << "\" FormCaption=\"" << caption << ' ' << index
        << "\" TableName=\"Table" << index << "\" HasTimeStamp=\"" << (index % 2 ? "True" : "False")
        << "\">\n      <Attributes>\n";
    for (int a = 0; a < attributes; ++a) {
        // std::size gives 10 here, so a = 12 picks entry 2, "Float".
        const char* type = attributeTypes[a % std::size(attributeTypes)];
        // FieldLengthMax grows with the index (Field0 allows 10, Field7 allows 17); Nullable is
        // "False" only where a is a multiple of 3 (Field0, Field3, Field6 and so on).
        out << "        <Attribute Name=\"Field" << a << "\" Type=\"" << type
            << "\" FieldCaption=\"Field number " << a << "\" FieldLengthMax=\"" << 10 + a
            << "\" Nullable=\"" << (a % 3 ? "True" : "False") << "\"";
        // Only the Enum entry gets an EnumName, numbered by the attribute: Field5 names State5,
        // Field15 names State15.
        if (QLatin1String(type) == QLatin1String("Enum"))
            out << " EnumName=\"State" << a << "\"";
        // Reference attributes carry MasterClassName and MasterViewType; no other type gets them.
        if (QLatin1String(type) == QLatin1String("Reference"))
            out << " MasterClassName=\"Class" << (index + 1) << "\" MasterViewType=\"UseCache\"";
        out << "/>\n";
    }
    // Every class gets exactly one Detail, even when it has no attributes.
    out << "      </Attributes>\n      <Details>\n        <Detail ClassName=\"Class" << index + 1
        << "\" ClassViewName=\"View" << index + 1 << "\"/>\n      </Details>\n    </Class>\n";
    return xml;
}

// View<index> reads Table<index>, the table of the class with the same number, and its filter
// declares Field0 as String and Field1 as Long, the types classXml gives those two fields.
QString viewXml(int index, const QString& caption)
{
    QString xml;
    QTextStream out(&xml);
    out << "    <ClassView ClassViewName=\"View" << index << "\" Caption=\"" << caption << ' '
        << index << "\" FilterMode=\"Normal\" MaxRowCount=\"500\" Type=\"Normal\">\n"
        << "      <Query SelectPart=\"SELECT [ID], [Field0] AS [Name], [Field1] FROM\" "
           "FromPart=\"[Table"
        << index << "] HeadTable\" WherePart=\"\" OrderPart=\"ORDER BY [Field0]\">\n"
        << "        <Conditions>\n"
        << "          <Condition AttributeName=\"Field0\" Value=\"([Field0] like '%' + @Field0 + "
           "'%')\"/>\n"
        << "          <Condition AttributeName=\"Field1\" Value=\"([Field1] = @Field1)\"/>\n"
        << "        </Conditions>\n      </Query>\n"
        << "      <Filter>\n        <Attributes>\n"
        << "          <Attribute Name=\"Field0\" Type=\"String\" Nullable=\"True\"/>\n"
        << "          <Attribute Name=\"Field1\" Type=\"Long\" Nullable=\"True\"/>\n"
        << "        </Attributes>\n      </Filter>\n"
        << "      <CustomMenus>\n        <CustomMenu Name=\"Approve\" Caption=\"Approve\"/>\n"
        << "      </CustomMenus>\n    </ClassView>\n";
    return xml;
}

// The argument %2 appears twice, so .arg(i) fills both: prefix "Caption", i = 7 and text "Caption"
// give Name="Caption7" Value="Caption 7".
QString stringsXml(const QString& prefix, int count, const QString& text)
{
    QString xml;
    for (int i = 0; i < count; ++i)
        xml += QStringLiteral("    <String Name=\"%1%2\" Value=\"%3 %2\"/>\n")
                   .arg(prefix)
                   .arg(i)
                   .arg(text);
    return xml;
}

// The declaration says UTF-8, which matches save writing the text with toUtf8.
QString document(const QString& body)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MetaStorage>\n") + body +
           QStringLiteral("</MetaStorage>\n");
}

// Two-space indentation for the section tags, while the helpers above indent their own content by
// four.
QString section(const char* name, const QString& content)
{
    const QString tag = QString::fromLatin1(name);
    return QStringLiteral("  <") + tag + QStringLiteral(">\n") + content + QStringLiteral("  </") +
           tag + QStringLiteral(">\n");
}

/// Classes and views of the main file and of each appending include.
struct Split
{
    // Classes of the main file, numbered from 1 up to this count.
    int mainClasses;
    // Classes each appending include adds; zero when no include appends.
    int includeClasses;
    int mainViews;
    int includeViews;
    // How many main classes and main views the last include redefines.
    int redefined;
};

// The last include redefines and the others append. Defaults (1000 classes, 1000 views, 5
// includes) give 4 appending includes of 100 classes and 100 views each, 600 main classes, 600
// main views and 100 redefined; with 0 or 1 include everything stays in the main file.
Split split(const MetaDataSetGenerator::Sizes& sizes)
{
    const int appending = std::max(sizes.includes - 1, 0);
    Split s;
    s.includeClasses = appending ? sizes.classes / 10 : 0;
    s.includeViews = appending ? sizes.classViews / 10 : 0;
    s.mainClasses = sizes.classes - appending * s.includeClasses;
    s.mainViews = sizes.classViews - appending * s.includeViews;
    // The redefining include uses indices 5, 10, … up to 5 × redefined; dividing by 6 keeps that
    // within the main file, for example 5 × (600 / 6) = 500 ≤ 600.
    s.redefined = sizes.includes > 0 ? std::min(s.mainClasses, s.mainViews) / 6 : 0;
    return s;
}

// The system file has a fixed size whatever Sizes says: three settings, 300 error strings, 40 menu
// items, one class and one class view.
QString systemFile()
{
    QString menu;
    for (int i = 0; i < 40; ++i)
        menu +=
            QStringLiteral(
                "      <Item Name=\"System%1\" Caption=\"System %1\" Operation=\"OpenList\"/>\n")
                .arg(i);
    // Renaming "Class0" turns the class name into SystemParameter. Table0 and the Detail naming
    // Class1 and View1 stay, and those are defined by the main file.
    return document(
        section(
            "Settings",
            QStringLiteral("    <Setting Name=\"CRC\" Value=\"0\"/>\n"
                           "    <Setting Name=\"UseConstraintNameAsMessage\" Value=\"False\"/>\n"
                           "    <Setting Name=\"DefaultMaxRowCount\" Value=\"1000\"/>\n")) +
        section("Strings",
                stringsXml(QStringLiteral("ErrorMessage"), 300, QStringLiteral("System message"))) +
        section("Menus", QStringLiteral("    <Menu Name=\"Default\">\n") + menu +
                             QStringLiteral("    </Menu>\n")) +
        section("Classes",
                classXml(0, 3, QStringLiteral("System parameter"))
                    .replace(QStringLiteral("Class0"), QStringLiteral("SystemParameter"))) +
        section("ClassViews",
                QStringLiteral("    <ClassView ClassViewName=\"SystemParameterList\">\n"
                               "      <Query SelectPart=\"SELECT ID, Name, Value\" FromPart=\"FROM "
                               "SystemParameter\"/>\n"
                               "    </ClassView>\n")) +
        QStringLiteral("  <Reports/>\n  <PrintForms/>\n"));
}

} // namespace

// Index 0 is System.xml, 1 Information.xml, 2 Localization.xml and 2 + i Include<i>.xml; write
// depends on this order. With zero includes only the first three are listed.
QStringList MetaDataSetGenerator::files(const QString& root, const Sizes& sizes)
{
    const QString app = root + QStringLiteral("/app/metadata/");
    QStringList list{root + QStringLiteral("/start/metadata/System.xml"),
                     app + QStringLiteral("Information.xml"),
                     app + QStringLiteral("Localization.xml")};
    for (int i = 1; i <= sizes.includes; ++i)
        list << app + QStringLiteral("Include%1.xml").arg(i);
    return list;
}

// Folders are created as needed and existing files are overwritten, so a root can be regenerated
// in place.
void MetaDataSetGenerator::write(const QString& root, const Sizes& sizes)
{
    const Split s = split(sizes);
    const QStringList paths = files(root, sizes);
    QDir().mkpath(root + QStringLiteral("/start/metadata"));
    QDir().mkpath(root + QStringLiteral("/app/metadata"));

    save(paths[0], systemFile());
    // The checksum is computed from the system file as saved to disk, so it must come after save
    // and before anything else changes that file.
    MetaDataCrc::write(paths[0], MetaDataCrc::ofFile(paths[0], Checksum::Kind::System).computed);

    QString includes;
    for (int i = 1; i <= sizes.includes; ++i) {
        // The last include is declared with the redefinition type, matching the file the loop
        // below fills with redefined classes; with one include that single include is the
        // redefining one.
        const bool redefining = i == sizes.includes;
        includes +=
            QStringLiteral(
                "      <Include Name=\"Include%1\" Type=\"%2\" Address=\"Include%1.xml\"/>\n")
                .arg(i)
                .arg(redefining ? QStringLiteral("MetaDataRedifinition")
                                : QStringLiteral("MetaData"));
    }
    // Main classes and views start at 1, so the appending includes can continue the numbering
    // without overlap.
    QString classes;
    for (int c = 1; c <= s.mainClasses; ++c)
        classes += classXml(c, sizes.attributesPerClass, QStringLiteral("Class"));
    QString views;
    for (int v = 1; v <= s.mainViews; ++v)
        views += viewXml(v, QStringLiteral("View"));
    // The main file declares every include by its file name in the same folder, as files() names
    // them, and holds 200 caption strings.
    save(paths[1],
         document(section("Settings", QStringLiteral("    <Setting Name=\"CRC\" Value=\"\"/>\n"
                                                     "    <Includes>\n") +
                                          includes + QStringLiteral("    </Includes>\n")) +
                  section("Strings",
                          stringsXml(QStringLiteral("Caption"), 200, QStringLiteral("Caption"))) +
                  QStringLiteral("  <Menus>\n    <Menu Name=\"Default\"/>\n  </Menus>\n") +
                  section("Classes", classes) + section("ClassViews", views) +
                  QStringLiteral("  <Reports/>\n  <PrintForms/>\n")));
    // Localisation repeats the 200 names Caption0 to Caption199 of the main file with different
    // text.
    save(paths[2], document(section("Strings", stringsXml(QStringLiteral("Caption"), 200,
                                                          QStringLiteral("Localised caption")))));

    // Appending includes continue the numbering: with the defaults, include 1 gets classes 601 to
    // 700 and include 4 gets 901 to 1000, so the totals equal sizes.classes and sizes.classViews.
    int nextClass = s.mainClasses + 1;
    int nextView = s.mainViews + 1;
    for (int i = 1; i <= sizes.includes; ++i) {
        const bool redefining = i == sizes.includes;
        QString includeClasses;
        QString includeViews;
        // Redefinition reuses indices 5, 10, … of main classes and views with the caption
        // "Redefined", so the same names appear twice in the set.
        if (redefining) {
            for (int c = 1; c <= s.redefined; ++c)
                includeClasses +=
                    classXml(c * 5, sizes.attributesPerClass, QStringLiteral("Redefined"));
            for (int v = 1; v <= s.redefined; ++v)
                includeViews += viewXml(v * 5, QStringLiteral("Redefined"));
        } else {
            for (int c = 0; c < s.includeClasses; ++c)
                includeClasses +=
                    classXml(nextClass++, sizes.attributesPerClass, QStringLiteral("Class"));
            for (int v = 0; v < s.includeViews; ++v)
                includeViews += viewXml(nextView++, QStringLiteral("View"));
        }
        // Each include's 20 strings get the prefix Include<i>_ (for example Include2_0 to
        // Include2_19), so their names differ from file to file.
        save(paths[2 + i],
             document(section("Strings", stringsXml(QStringLiteral("Include%1_").arg(i), 20,
                                                    QStringLiteral("Included"))) +
                      section("Classes", includeClasses) + section("ClassViews", includeViews)));
    }

    // The path values are set to the generated folders only now, after every file is saved; the
    // application CRC of the freshly initialised MetaData is then written into Information.xml.
    Common::setSystemValue(QStringLiteral("ApplicationPath"), root + QStringLiteral("/app"));
    Common::setSystemValue(QStringLiteral("StartPath"), root + QStringLiteral("/start"));
    MetaData metaData;
    metaData.Initialize();
    MetaDataCrc::write(paths[1], metaData.applicationCrc().computed);
}

} // namespace kv::bench
