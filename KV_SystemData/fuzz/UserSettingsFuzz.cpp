// Reads arbitrary bytes as a user's settings file: the input is written as the file of an
// application and a few of its keys read back; anything read is an answer. Then the input,
// cut at its first two zero bytes, is a section, a key and a value saved into a file of
// their own beside a kept entry: the value must read back as saved and the kept entry
// must stay as it was. A crash, a sanitizer report or a trap is a finding.

#include <UserSettings.h>

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <cstdint>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

/// Saves a section, key and value taken from the input and reads them back.
void roundTrip(const QByteArray& input)
{
    const QList<QByteArray> parts = input.split('\0');
    if (parts.size() < 3)
        return;
    const QString section = QString::fromUtf8(parts[0]);
    const QString key = QString::fromUtf8(parts[1]);
    const QString value = QString::fromUtf8(parts[2]);
    // Names are the program's own, never empty or blank.
    if (section.trimmed().isEmpty() || key.trimmed().isEmpty())
        return;
    const QString application = QStringLiteral("FuzzRoundTrip");
    QFile::remove(kv::UserSettings::filePath(application));
    const QString keptSection = QStringLiteral("Form/frmMain");
    const QString keptKey = QStringLiteral("Left");
    check(kv::UserSettings::save(application, keptSection, keptKey, QStringLiteral("1234")));
    check(kv::UserSettings::save(application, section, key, value));
    check(kv::UserSettings::get(application, section, key, QStringLiteral("<none>")) == value);
    if (section != keptSection || key != keptKey)
        check(kv::UserSettings::get(application, keptSection, keptKey) == QStringLiteral("1234"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir folder;
    static const bool ready = [] {
        kv::UserSettings::setFolder(folder.path());
        return true;
    }();
    Q_UNUSED(ready);
    const QString application = QStringLiteral("Fuzz");
    QFile file(kv::UserSettings::filePath(application));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    file.close();
    const QString sections[] = {QStringLiteral("General"), QStringLiteral("Form/frmMain"),
                                QStringLiteral("Настройки")};
    for (const QString& section : sections) {
        kv::UserSettings::get(application, section, QStringLiteral("Left"), QStringLiteral("-1"));
        kv::UserSettings::get(application, section, QStringLiteral("Last%20User"));
    }
    roundTrip(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
