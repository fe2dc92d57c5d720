/*
 * Supplies user texts that work without metadata. get falls back when the system string is blank.
 * language reads the "Language" setting with quietDepth raised, so a failed lookup is not
 * recorded. withNumber swaps each plural choice for the form the number needs, then puts the
 * number in place of %1.
 */
#include "SystemText.h"

#include "Common_p.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace kv {

namespace {

bool isEastSlavic(const QString& language)
{
    // Only the first two letters count, so "ru_RU" and "RU" both match.
    const QString code = language.left(2).toLower();
    return code == QLatin1String("ru") || code == QLatin1String("uk") ||
           code == QLatin1String("be");
}

/// Index of the plural form number takes in language.
int pluralForm(qint64 number, const QString& language)
{
    // The sign is dropped so that -1 takes the same form as 1.
    const qint64 n = number < 0 ? -number : number;
    if (!isEastSlavic(language))
        return n == 1 ? 0 : 1;
    const qint64 lastDigit = n % 10;
    const qint64 lastTwo = n % 100;
    // Example: 21 gives lastDigit 1 and lastTwo 21, so form 0. 11 and 13 fall through to form 2.
    // 23 gives form 1.
    if (lastDigit == 1 && lastTwo != 11)
        return 0;
    if (lastDigit >= 2 && lastDigit <= 4 && (lastTwo < 12 || lastTwo > 14))
        return 1;
    return 2;
}

} // namespace

QString SystemText::language()
{
    detail::CommonState& state = detail::commonState();
    // The catch below swallows every exception, so the decrement always runs and quietDepth stays
    // balanced.
    ++state.quietDepth;
    QString language;
    try {
        language = Common::SystemSetting(QStringLiteral("Language")).toString().trimmed();
    } catch (...) {
    }
    --state.quietDepth;
    return language.isEmpty() ? QLocale::system().name() : language;
}

QString SystemText::get(const QString& key, const QString& fallback)
{
    const QString text = detail::systemStringQuiet(key);
    return text.trimmed().isEmpty() ? fallback : text;
}

QString SystemText::withNumber(const QString& text, qint64 number)
{
    return withNumber(text, number, language());
}

QString SystemText::withNumber(const QString& text, qint64 number, const QString& language)
{
    // Matches braces that hold at least one "|" and no nested braces, so "{abc}" stays as plain
    // text.
    static const QRegularExpression choice(QStringLiteral("\\{([^{}]*\\|[^{}]*)\\}"));
    const int form = pluralForm(number, language);
    QString result;
    qsizetype done = 0;
    for (const QRegularExpressionMatch& match : choice.globalMatch(text)) {
        const QStringList forms = match.captured(1).split(u'|');
        result += text.mid(done, match.capturedStart() - done);
        // Example: "{file|files}" in Russian with 5 asks for form 2. Only two forms exist, so
        // forms.at(1), "files", is used.
        result += forms.at(std::min<qsizetype>(form, forms.size() - 1));
        done = match.capturedEnd();
    }
    result += text.mid(done);
    // The number goes in after the choices, so a form may itself contain %1. Example: "%1
    // {file|files}" with 3 in English gives "3 files".
    return result.replace(QStringLiteral("%1"), QString::number(number));
}

} // namespace kv
