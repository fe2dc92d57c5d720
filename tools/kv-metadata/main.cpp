// kv-metadata: tools for metadata files.
//
//   kv-metadata new DIR --name NAME [--start DIR]
//   kv-metadata check --application DIR [--datasource DS] [--start DIR] [--schema FILE]
//   kv-metadata validate FILE... [--schema FILE]
//   kv-metadata crc check|write FILE     framework metadata (System.xml)
//   kv-metadata crc check|write --application DIR [--start DIR]
//
// "check" checks an application's metadata (MetadataChecker) and prints each problem as
// "file:line: error: message"; it exits 1 on any error. With --datasource (sqlite:PATH or
// postgresql://...) it also prepares the statements there (DataSourceChecker). Called as
// kv-metadata-crc the program takes the crc verbs directly ("kv-metadata-crc check FILE"), as it
// always did. "new" makes a working application folder from the template compiled into the
// tool (NewApplication) and writes its checksum as "crc write" does.
//
// With --application the checksum is the one of the application's merged metadata (DIR/
// metadata/Information.xml with the framework file, the localisation and the includes),
// and "write" stores it in Information.xml. "write" adds a missing CRC setting, keeps the
// file's encoding and every other byte, computes before it touches the file and replaces
// the file in one rename, so a failure leaves it as it was. --start names the folder whose
// metadata/System.xml is merged; by default the program's start path (the folder of this
// program, or the installed share/kv).
// Exit codes: 0 the CRC matches (or was written), 1 it does not match, 2 failure.

#include <Checksum.h>
#include <Common.h>
#include <Error.h>
#include <KvVersion.h>
#include <MetaData.h>
#include <MetaDataCrc.h>
#include <StartPath.h>

#include "MetadataChecker.h"
#include "NewApplication.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <optional>

namespace {

struct Options
{
    bool write = false;
    QString file;
    QString application;
    QString start;
};

void print(FILE* stream, const QString& text)
{
    std::fputs(qPrintable(text + u'\n'), stream);
}

std::optional<Options> parse(const QStringList& arguments)
{
    if (arguments.size() < 3)
        return std::nullopt;
    Options options;
    const QString command = arguments.at(1);
    if (command != QLatin1String("check") && command != QLatin1String("write"))
        return std::nullopt;
    options.write = command == QLatin1String("write");
    options.start = kv::StartPath::forProgram(QCoreApplication::applicationDirPath());
    for (qsizetype i = 2; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        const bool hasValue = i + 1 < arguments.size();
        if (argument == QLatin1String("--application") && hasValue)
            options.application = arguments.at(++i);
        else if (argument == QLatin1String("--start") && hasValue)
            options.start = arguments.at(++i);
        else if (options.file.isEmpty() && !argument.startsWith(u'-'))
            options.file = argument;
        else
            return std::nullopt;
    }
    if (options.file.isEmpty() == options.application.isEmpty())
        return std::nullopt;
    return options;
}

/// The application's merged metadata, loaded as the program loads it.
kv::CrcReading applicationReading(const Options& options)
{
    kv::Common::setSystemValue(QStringLiteral("ApplicationPath"), options.application);
    kv::Common::setSystemValue(QStringLiteral("StartPath"), options.start);
    kv::MetaData metaData;
    metaData.Initialize();
    return metaData.applicationCrc();
}

QString targetOf(const Options& options)
{
    return options.application.isEmpty()
               ? options.file
               : options.application + QStringLiteral("/metadata/Information.xml");
}

/// Computes everything before the file is touched, then replaces it in one rename: a
/// failure on the way leaves every file as it was.
int writeCrc(const Options& options)
{
    const QString target = targetOf(options);
    // Without a CRC setting of its own the application would be checked against the
    // framework's, so the checksum is taken with the setting in place.
    const QByteArray staged =
        kv::MetaDataCrc::withValue(kv::MetaDataCrc::readBytes(target), target, QString());
    const kv::CrcReading reading =
        options.application.isEmpty()
            ? kv::MetaDataCrc::ofText(staged, target, kv::Checksum::Kind::System)
            : kv::MetaDataCrc::ofApplication(options.application + QStringLiteral("/metadata"),
                                             options.start + QStringLiteral("/metadata"), staged);
    kv::MetaDataCrc::saveBytes(target,
                               kv::MetaDataCrc::withValue(staged, target, reading.computed));
    print(stdout, QStringLiteral("written: ") + reading.computed + QStringLiteral(" to ") + target);
    return 0;
}

int checkCrc(const Options& options)
{
    const QString target = targetOf(options);
    const kv::CrcReading reading =
        options.application.isEmpty()
            ? kv::MetaDataCrc::ofFile(options.file, kv::Checksum::Kind::System)
            : applicationReading(options);
    print(stdout, QStringLiteral("computed: ") + reading.computed);
    print(stdout, QStringLiteral("stored: ") + reading.stored);
    if (reading.matches())
        return 0;
    print(stderr, QStringLiteral("The CRC of ") + target + QStringLiteral(" is stale."));
    return 1;
}

const QString CrcUsage = QStringLiteral(
    "Usage: kv-metadata-crc check|write FILE\n"
    "  or:  kv-metadata-crc check|write --application DIR [--start DIR]\n"
    "Checks or writes the CRC setting of a framework metadata file (System.xml), or with\n"
    "--application that of an application's merged metadata (DIR/metadata/Information.xml);\n"
    "--start names the folder whose metadata/System.xml is merged (by default the\n"
    "program's start path). Exit status: 0 the CRC matches or was written, 1 it does not\n"
    "match, 2 failure. The same as kv-metadata crc check|write.\n"
    "  --help     show this text\n"
    "  --version  show the version");

const QString Usage = QStringLiteral(
    "Usage: kv-metadata new DIR --name NAME [--start DIR]\n"
    "  or:  kv-metadata check --application DIR [--datasource DS] [--start DIR] [--schema FILE]\n"
    "  or:  kv-metadata validate FILE... [--schema FILE]\n"
    "  or:  kv-metadata crc check|write FILE\n"
    "  or:  kv-metadata crc check|write --application DIR [--start DIR]\n"
    "new: makes a working application folder DIR (a new or empty folder) captioned NAME:\n"
    "metadata, localisation, pictures, a setup script with one table and its enumeration,\n"
    "one list and its edit window, the checksum written.\n"
    "check: checks an application's metadata against the schema (KVMetadata.xsd beside\n"
    "System.xml, or --schema), the references between its elements and the checksums;\n"
    "with --datasource (sqlite:PATH or postgresql://user@host:port/database) also the\n"
    "tables, the class views' statements and the enumerations in that database, where\n"
    "nothing is changed. Each problem is printed as FILE:LINE: error|warning: MESSAGE.\n"
    "validate: checks files against the schema only.\n"
    "crc: checks or writes the CRC setting, as kv-metadata-crc does.\n"
    "Exit status: 0 no error, 1 errors found (or a stale CRC), 2 failure.\n"
    "  --help     show this text\n"
    "  --version  show the version");

int runCrc(const QStringList& arguments)
{
    const std::optional<Options> options = parse(arguments);
    if (!options) {
        print(stderr, CrcUsage);
        return 2;
    }
    try {
        return options->write ? writeCrc(*options) : checkCrc(*options);
    } catch (const kv::Error& e) {
        print(stderr, e.description());
        return 2;
    }
}

/// check and validate; nothing when the arguments are not understood.
std::optional<int> runChecker(const QStringList& arguments)
{
    MetadataChecker::Options options;
    options.start = kv::StartPath::forProgram(QCoreApplication::applicationDirPath());
    QStringList files;
    for (qsizetype i = 2; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        const bool hasValue = i + 1 < arguments.size();
        if (argument == QLatin1String("--application") && hasValue)
            options.application = arguments.at(++i);
        else if (argument == QLatin1String("--start") && hasValue)
            options.start = arguments.at(++i);
        else if (argument == QLatin1String("--datasource") && hasValue)
            options.dataSource = arguments.at(++i);
        else if (argument == QLatin1String("--schema") && hasValue)
            options.schema = arguments.at(++i);
        else if (!argument.startsWith(u'-'))
            files << argument;
        else
            return std::nullopt;
    }
    const bool validating = arguments.at(1) == QLatin1String("validate");
    if (validating ? files.isEmpty() : (options.application.isEmpty() || !files.isEmpty()))
        return std::nullopt;
    MetadataChecker checker(options);
    const int errors = validating ? checker.validate(files) : checker.run();
    for (const QString& line : checker.lines())
        print(stdout, line);
    return errors == 0 ? 0 : 1;
}

/// new DIR --name NAME [--start DIR]; nothing when the arguments are not understood.
std::optional<int> runNew(const QStringList& arguments)
{
    Options options;
    options.write = true;
    options.start = kv::StartPath::forProgram(QCoreApplication::applicationDirPath());
    QString name;
    bool named = false;
    for (qsizetype i = 2; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        const bool hasValue = i + 1 < arguments.size();
        if (argument == QLatin1String("--name") && hasValue) {
            name = arguments.at(++i);
            named = true;
        } else if (argument == QLatin1String("--start") && hasValue) {
            options.start = arguments.at(++i);
        } else if (options.application.isEmpty() && !argument.startsWith(u'-')) {
            options.application = argument;
        } else {
            return std::nullopt;
        }
    }
    if (options.application.isEmpty() || !named)
        return std::nullopt;
    const QString error = NewApplication::create(options.application, name);
    if (!error.isEmpty()) {
        print(stderr, QStringLiteral("kv-metadata: ") + error);
        return 2;
    }
    try {
        writeCrc(options);
    } catch (const kv::Error& e) {
        print(stderr, e.description());
        return 2;
    }
    print(stdout, QStringLiteral("created ") + options.application);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments();
    const QString name = QFileInfo(arguments.value(0)).fileName();
    const bool crcName = name == QLatin1String("kv-metadata-crc");
    if (arguments.mid(1) == QStringList{QStringLiteral("--version")}) {
        print(stdout,
              (crcName ? QStringLiteral("kv-metadata-crc") : QStringLiteral("kv-metadata")) +
                  QStringLiteral(" (KV framework) " KV_VERSION_STRING));
        return 0;
    }
    if (arguments.mid(1) == QStringList{QStringLiteral("--help")}) {
        print(stdout, crcName ? CrcUsage : Usage);
        return 0;
    }
    if (crcName)
        return runCrc(arguments);
    const QString verb = arguments.value(1);
    if (verb == QLatin1String("crc")) {
        arguments.removeAt(1);
        return runCrc(arguments);
    }
    if (verb == QLatin1String("new")) {
        if (const std::optional<int> result = runNew(arguments))
            return *result;
    }
    if (verb == QLatin1String("check") || verb == QLatin1String("validate")) {
        if (const std::optional<int> result = runChecker(arguments))
            return *result;
    }
    print(stderr, Usage);
    return 2;
}
