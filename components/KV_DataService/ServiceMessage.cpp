/*
 * Supplies user-facing texts for the data service and builds its ready-made errors. text looks the
 * key up in the loaded metadata and falls back to the English text when there is no metadata or no
 * string. The checks and error builders use text for their messages.
 */
#include "ServiceMessage.h"

#include <Common.h>

namespace kv {

QString ServiceMessage::text(const QString& key, const QString& english)
{
    // Without a MetaData reference no lookup is tried at all.
    if (!Common::CheckSystemReference(QStringLiteral("MetaData")))
        return english;
    // A metadata without the string is no error here: the English text stands in.
    Common::BackUpErrorCollection();
    QString text;
    try {
        text = Common::SystemString(key);
    } catch (const Error&) {
    }
    Common::RestoreErrorCollection();
    return text.isEmpty() ? english : text;
}

void ServiceMessage::checkBoundText(const QString& text)
{
    // The check for NUL runs first, so text holding both faults reports the NUL.
    if (text.contains(QChar(u'\0')))
        throw Error(ErrorNumber::SystemError,
                    ServiceMessage::text(QStringLiteral("ErrorMessageTextHoldsNulCharacter"),
                                         QStringLiteral("The text holds the character NUL (code "
                                                        "0), which the database cannot take. "
                                                        "Remove it and try again.")),
                    {}, UserCritical);
    // isValidUtf16 rejects a lone surrogate, either half of a pair without its partner.
    if (!QStringView(text).isValidUtf16())
        throw Error(ErrorNumber::SystemError,
                    ServiceMessage::text(
                        QStringLiteral("ErrorMessageTextHoldsBrokenCharacter"),
                        QStringLiteral("The text holds a broken character (half of a pair, as "
                                       "when an emoji is cut in two), which the database cannot "
                                       "take. Correct the text and try again.")),
                    {}, UserCritical);
}

Error ServiceMessage::databaseFileChanged(const QString& path)
{
    // The path is appended after the translated text, in parentheses, so it appears in every
    // language.
    return Error(ErrorNumber::SystemError,
                 ServiceMessage::text(
                     QStringLiteral("ErrorMessageDatabaseFileChanged"),
                     QStringLiteral("The database file was deleted, moved or replaced while the "
                                    "program was running; nothing more is saved into it. Put the "
                                    "file back or start the program again.")) +
                     QStringLiteral(" (") + path + u')',
                 {}, SystemCritical, true);
}

Error ServiceMessage::diskFull(const QString& engineText)
{
    // UserCritical, unlike the file-changed error, which is raised as SystemCritical.
    return Error(ErrorNumber::SystemError,
                 ServiceMessage::text(QStringLiteral("ErrorMessageDiskFull"),
                                      QStringLiteral("The disk that holds the database is full, so "
                                                     "nothing was saved. Free some space on it "
                                                     "and save again.")) +
                     QStringLiteral(" (") + engineText + u')',
                 {}, UserCritical);
}

} // namespace kv
