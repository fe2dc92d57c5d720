/*
 * Installs Qt's qtbase translation for one language at a time. The translator installed last is
 * remembered in a QPointer, so the next Install can remove and delete it. ApplicationLanguage
 * reads the "Language" system setting and falls back to the system locale name.
 */
#include "QtTranslations.h"

#include "Common.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace kv {

namespace {

QPointer<QTranslator>& installed()
{
    static QPointer<QTranslator> translator;
    return translator;
}

void removeInstalled()
{
    if (!installed())
        return;
    // The translator is removed before it is deleted, so the application never keeps a pointer to
    // a deleted object. The QPointer then reads null.
    QCoreApplication::removeTranslator(installed());
    delete installed();
}

} // namespace

QString QtTranslations::ApplicationLanguage()
{
    QString language;
    try {
        language = Common::SystemSetting(QStringLiteral("Language")).toString().trimmed();
    } catch (...) {
        // An application without the setting speaks the language of the desktop.
        Common::ClearErrorCollection();
    }
    return language.isEmpty() ? QLocale::system().name() : language;
}

bool QtTranslations::Install(const QString& language)
{
    if (!QCoreApplication::instance())
        return false;
    auto* translator = new QTranslator(QCoreApplication::instance());
    const bool found =
        translator->load(QLocale(language), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    // The old translator goes even when the new load fails, which is how Qt's English texts
    // return.
    removeInstalled();
    if (!found) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed() = translator;
    return true;
}

} // namespace kv
