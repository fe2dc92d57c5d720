// Reads arbitrary bytes as a user's settings file: the input is written as the file of an
// application and a few of its keys read back. A crash or sanitizer report is a finding;
// anything read is an answer.

#include <UserSettings.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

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
    return 0;
}
