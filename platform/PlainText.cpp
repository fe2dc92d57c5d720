/*
 * Escapes text into a plain-text paragraph for tooltips, and leaves empty text empty.
 */
#include "PlainText.h"

#include <QTextDocument>

namespace kv {

QString plainToolTip(const QString& text)
{
    if (text.isEmpty())
        return {};
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

} // namespace kv
