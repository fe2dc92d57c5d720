/*
 * Finds the declared CAST types of a SELECT list by lexing the statement into pieces that carry
 * their parenthesis depth. It skips comments and never splits quoted text. Items are separated by
 * depth-0 commas, so commas inside calls or type arguments stay within their item. Each item is
 * then matched whole against "CAST(... AS type) [[AS] alias]". For example, "SELECT CAST(a AS
 * decimal(12,2)) AS total, b FROM t" gives ["decimal(12,2)", ""]. A "SELECT * FROM (...)" is read
 * through to its inner SELECT.
 */
#include "SelectListCasts.h"

#include <QString>

#include <vector>

namespace kv {

namespace {

/// A word, a quoted name or string, or one symbol, with its nesting depth.
struct Piece
{
    QStringView text;
    int depth = 0;
    bool word = false;
};

// An unterminated quote runs to the end of the text. Brackets do not double, so "]]" ends the name
// at its first "]".
qsizetype skipQuoted(QStringView sql, qsizetype i, QChar close)
{
    for (++i; i < sql.size(); ++i) {
        if (sql[i] != close)
            continue;
        // A doubled quote stands for itself.
        if (close != u']' && i + 1 < sql.size() && sql[i + 1] == close) {
            ++i;
            continue;
        }
        return i + 1;
    }
    return sql.size();
}

// An unterminated block comment runs to the end of the text, and a line comment on the last line
// ends with the text.
qsizetype skipComment(QStringView sql, qsizetype i)
{
    if (sql[i] == u'-') {
        const qsizetype end = sql.indexOf(u'\n', i);
        return end < 0 ? sql.size() : end + 1;
    }
    const qsizetype end = sql.indexOf(u"*/", i + 2);
    return end < 0 ? sql.size() : end + 2;
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

std::vector<Piece> split(QStringView sql)
{
    std::vector<Piece> pieces;
    int depth = 0;
    qsizetype i = 0;
    while (i < sql.size()) {
        const QChar c = sql[i];
        const QStringView rest = sql.mid(i);
        if (c.isSpace()) {
            ++i;
        } else if (rest.startsWith(u"--") || rest.startsWith(u"/*")) {
            i = skipComment(sql, i);
        } else if (c == u'\'' || c == u'"' || c == u'[' || c == u'`') {
            const QChar close = c == u'[' ? QChar(u']') : c;
            const qsizetype end = skipQuoted(sql, i, close);
            pieces.push_back({sql.mid(i, end - i), depth, false});
            i = end;
        } else if (isWordChar(c)) {
            qsizetype end = i;
            while (end < sql.size() && isWordChar(sql[end]))
                ++end;
            pieces.push_back({sql.mid(i, end - i), depth, true});
            i = end;
        } else {
            // The depth drops before a ")" is pushed, so each ")" carries the same depth as its
            // "(", and its match is found by comparing depths.
            if (c == u')')
                --depth;
            pieces.push_back({sql.mid(i, 1), depth, false});
            if (c == u'(')
                ++depth;
            ++i;
        }
    }
    return pieces;
}

bool isWord(const Piece& piece, QStringView word)
{
    return piece.word && piece.text.compare(word, Qt::CaseInsensitive) == 0;
}

/// The type of pieces [first, end) when they are "CAST ( ... AS type ) [[AS] alias]".
QString castType(const std::vector<Piece>& pieces, std::size_t first, std::size_t end)
{
    // Six pieces is the least a cast can have: CAST ( x AS t ).
    if (end - first < 6 || !isWord(pieces[first], u"CAST") || pieces[first + 1].text != u"(")
        return {};
    const int depth = pieces[first].depth;
    std::size_t close = first + 2;
    // close is the ")" at CAST's depth that matches its "(". After it, at most an alias or "AS
    // alias" may follow, so "CAST(a AS int) + 1" gives no type.
    while (close < end && !(pieces[close].depth == depth && pieces[close].text == u")"))
        ++close;
    const std::size_t tail = end - close - 1;
    if (close == end || tail > 2 || (tail == 2 && !isWord(pieces[close + 1], u"AS")))
        return {};
    std::size_t as = close;
    // The search runs back from the closing parenthesis for the last AS directly inside the cast,
    // so an AS nested deeper, as in an inner cast, is not taken.
    while (as > first + 2 && !(isWord(pieces[as], u"AS") && pieces[as].depth == depth + 1))
        --as;
    if (as == first + 2)
        return {};
    const QStringView from = pieces[as + 1].text;
    const QStringView to = pieces[close - 1].text;
    // The type is the original text from after AS through the piece before ")", so spacing and
    // arguments stay as written, as in "decimal(12,2)".
    return QStringView(from.data(), to.data() + to.size() - from.data()).toString();
}

/// The text inside "SELECT * FROM ( ... )", whose columns are those of the outer SELECT.
QStringView starSubquery(const std::vector<Piece>& pieces, std::size_t first)
{
    if (pieces.size() < first + 4 || pieces[first].text != u"*" ||
        !isWord(pieces[first + 1], u"FROM") || pieces[first + 2].text != u"(")
        return {};
    std::size_t close = first + 3;
    // Only a ")" at depth 0 closes the subquery, and everything after it is ignored.
    while (close < pieces.size() && !(pieces[close].depth == 0 && pieces[close].text == u")"))
        ++close;
    if (close == pieces.size())
        return {};
    const QChar* from = pieces[first + 3].text.data();
    return QStringView(from, pieces[close].text.data() - from);
}

} // namespace

QStringList SelectListCasts::declaredTypes(QStringView sql)
{
    const std::vector<Piece> pieces = split(sql);
    if (pieces.empty() || !isWord(pieces[0], u"SELECT"))
        return {};
    std::size_t first = 1;
    if (first < pieces.size() &&
        (isWord(pieces[first], u"DISTINCT") || isWord(pieces[first], u"ALL")))
        ++first;
    if (const QStringView inner = starSubquery(pieces, first); !inner.isEmpty())
        return declaredTypes(inner);
    QStringList types;
    // i runs one past the last piece so that a list with no FROM still emits its last item.
    for (std::size_t i = first; i <= pieces.size(); ++i) {
        // An item ends at a depth-0 comma; the list ends at a depth-0 FROM, ";", WHERE or UNION,
        // or at the end of the text.
        const bool atEnd =
            i == pieces.size() ||
            (pieces[i].depth == 0 && (isWord(pieces[i], u"FROM") || pieces[i].text == u";" ||
                                      isWord(pieces[i], u"WHERE") || isWord(pieces[i], u"UNION")));
        if (!atEnd && !(pieces[i].depth == 0 && pieces[i].text == u","))
            continue;
        types.push_back(castType(pieces, first, i));
        first = i + 1;
        if (atEnd)
            break;
    }
    return types;
}

} // namespace kv
