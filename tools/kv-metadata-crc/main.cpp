// kv-metadata-crc: checks and writes the CRC settings of metadata files.
//
//   kv-metadata-crc check FILE           framework metadata (System.xml)
//   kv-metadata-crc write FILE
//   kv-metadata-crc check --application DIR [--start DIR]
//   kv-metadata-crc write --application DIR [--start DIR]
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

#include <QByteArray>
#include <QCoreApplication>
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

const QString Usage = QStringLiteral(
    "Usage: kv-metadata-crc check|write FILE\n"
    "  or:  kv-metadata-crc check|write --application DIR [--start DIR]\n"
    "Checks or writes the CRC setting of a framework metadata file (System.xml), or with\n"
    "--application that of an application's merged metadata (DIR/metadata/Information.xml);\n"
    "--start names the folder whose metadata/System.xml is merged (by default the\n"
    "program's start path). Exit status: 0 the CRC matches or was written, 1 it does not\n"
    "match, 2 failure.\n"
    "  --help     show this text\n"
    "  --version  show the version");

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments == QStringList{QStringLiteral("--version")}) {
        print(stdout, QStringLiteral("kv-metadata-crc (KV framework) " KV_VERSION_STRING));
        return 0;
    }
    if (arguments == QStringList{QStringLiteral("--help")}) {
        print(stdout, Usage);
        return 0;
    }
    const std::optional<Options> options = parse(app.arguments());
    if (!options) {
        print(stderr, Usage);
        return 2;
    }
    try {
        return options->write ? writeCrc(*options) : checkCrc(*options);
    } catch (const kv::Error& e) {
        print(stderr, e.description());
        return 2;
    }
}
