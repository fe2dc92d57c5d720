/*
 * Builds a fresh environment for each metadata test. SetUp resets the shared Common and MetaData
 * state, copies the fixture folders into a temporary directory, and stamps the copied System.xml
 * with its own checksum. It then points StartPath and ApplicationPath at the copies, initializes a
 * MetaData object and publishes it, along with a stub data service, as service references. The
 * helpers edit copied files, restamp checksums and feed system parameters through the stub, so
 * they work only after SetUp has run.
 */
#include "MetaDataFixture.h"

#include "StubDataService.h"

#include <Common.h>
#include <MetaDataCrc.h>

#include <QDir>
#include <QFile>

namespace kv::testing {

namespace {

// Creates the target path first, then copies only the regular files of the folder and no
// subfolders. QFile::copy does not overwrite, which is harmless here because the temporary target
// starts empty.
void copyFolder(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    for (const QString& name : QDir(from).entryList(QDir::Files))
        QFile::copy(from + u'/' + name, to + u'/' + name);
}

// Returns an empty string when the file cannot be opened, so a caller such as replaceIn then fails
// its own assertion instead of failing here.
QString readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

void MetaDataFixture::SetUp()
{
    // Both resets run before anything else so that system values, service references and cached
    // metadata left by an earlier test cannot leak in. An ASSERT failure below returns from SetUp
    // early.
    Common::resetForTests();
    MetaData::resetForTests();
    ASSERT_TRUE(m_dir.isValid());
    const QString data = QStringLiteral(KV_TEST_DATA_DIR);
    copyFolder(data + QStringLiteral("/start/metadata"),
               m_dir.path() + QStringLiteral("/start/metadata"));
    copyFolder(data + QStringLiteral("/app/metadata"),
               m_dir.path() + QStringLiteral("/app/metadata"));
    // Stamping has to happen before Initialize, so that MetaData reads a System.xml whose stored
    // checksum matches its copied content.
    stampSystemCrc();
    Common::setSystemValue(QStringLiteral("StartPath"), m_dir.path() + QStringLiteral("/start"));
    Common::setSystemValue(QStringLiteral("ApplicationPath"),
                           m_dir.path() + QStringLiteral("/app"));
    Common::setSystemValue(QStringLiteral("ApplicationTitle"), QStringLiteral("MetaDataTests"));
    m_metaData = std::make_shared<MetaData>();
    ASSERT_NO_THROW(m_metaData->Initialize());
    Common::setServiceReference(QStringLiteral("MetaData"), m_metaData);
    m_dataService = std::make_shared<StubDataService>();
    Common::setServiceReference(QStringLiteral("DataService"), m_dataService);
}

void MetaDataFixture::TearDown()
{
    Common::resetForTests();
    MetaData::resetForTests();
}

QString MetaDataFixture::applicationFile(const QString& name) const
{
    return m_dir.path() + QStringLiteral("/app/metadata/") + name;
}

QString MetaDataFixture::systemFile() const
{
    return m_dir.path() + QStringLiteral("/start/metadata/System.xml");
}

// QString::replace changes every occurrence of from, not only the first.
void MetaDataFixture::replaceIn(const QString& path, const QString& from, const QString& to)
{
    QString text = readAll(path);
    ASSERT_TRUE(text.contains(from)) << from.toStdString();
    writeFile(path, text.replace(from, to));
}

// Truncates and writes UTF-8; the QFile destructor closes and flushes the file.
void MetaDataFixture::writeFile(const QString& path, const QString& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content.toUtf8());
}

void MetaDataFixture::stampSystemCrc()
{
    const CrcReading reading = MetaDataCrc::ofFile(systemFile(), Checksum::Kind::System);
    MetaDataCrc::write(systemFile(), reading.computed);
}

void MetaDataFixture::stampApplicationCrc()
{
    // Writes the checksum the already-loaded MetaData computed for the merged store, then calls
    // Initialize again so that the stored value is read back.
    MetaDataCrc::write(applicationFile(QStringLiteral("Information.xml")),
                       m_metaData->applicationCrc().computed);
    m_metaData->Initialize();
}

void MetaDataFixture::setCrcRequired(bool required)
{
    // Read by ReadSystemSettings through the "DataService" reference published in SetUp; each row
    // is an id, a name and a value.
    m_dataService->parameterRows = {{1, QStringLiteral("LogoutTime"), QStringLiteral("30")},
                                    {2, QStringLiteral("CRCRequired"),
                                     required ? QStringLiteral("True") : QStringLiteral("False")}};
    Common::ReadSystemSettings();
}

QString innermostSource()
{
    const QList<TErrorDescription> records = Common::ErrorRecords();
    return records.isEmpty() ? QString() : records.front().Source;
}

} // namespace kv::testing
