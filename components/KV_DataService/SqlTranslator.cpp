/*
 * Translates one T-SQL statement into SQLite or PostgreSQL text, and separately splits scripts
 * into statements and rewrites one column of a CREATE TABLE text. Tokenizer cuts the text into
 * tokens that cover it without gaps. Translation first pairs parentheses and numbers the '?'
 * markers, then walks the words and records edits per token index: replacements, skips, text after
 * a token and insertions before it. The tokens themselves are never changed, so rewrites keep
 * reading the original structure and indices stay valid. emitAll then applies every edit in one
 * pass and cuts the output at each parameter marker. ColumnRedefinition serves withColumnChanged,
 * which rebuilds a single column definition from a ColumnChange.
 */
#include "SqlTranslator.h"

#include <QSet>

#include <algorithm>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace kv {

namespace {

// Positional is a bare '?', Named is '@name' and List is '@@name'; Symbol takes any character or
// two-character operator no other kind claims, including a lone '@'.
enum class TokenKind {
    Space,
    Comment,
    String,
    QuotedName,
    Word,
    Number,
    Positional,
    Named,
    List,
    Symbol
};

// text is a view into the statement handed to Tokenizer, so that string must outlive every token
// made from it.
struct Token
{
    TokenKind kind;
    QStringView text;
};

// '#' may begin a word, so "#t" is one Word; digits and '$' may only continue one.
bool isWordStart(QChar c)
{
    return c.isLetter() || c == u'_' || c == u'#';
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'#' || c == u'$';
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

/// The name inside [brackets] or "quotes".
QString unquote(QStringView quoted)
{
    // Only '[' selects ']' as the closer; any other opening is taken as a double quote. The closer
    // is chopped only when present, because an unterminated name runs to the end of the text; a
    // doubled closer collapses, so "[a]]b]" gives a]b.
    const QChar close = quoted.front() == u'[' ? u']' : u'"';
    QStringView inner = quoted.mid(1);
    if (inner.endsWith(close))
        inner.chop(1);
    QString name = inner.toString();
    name.replace(QString(2, close), QString(close));
    return name;
}

/// Splits a statement into tokens that cover it without gaps.
class Tokenizer
{
public:
    explicit Tokenizer(QStringView sql)
        : m_sql(sql)
    {}

    // Each scan advances at least one character, so the loop ends, and joining the token texts in
    // order gives back the input exactly; statements() relies on that.
    std::vector<Token> run()
    {
        std::vector<Token> tokens;
        while (m_pos < m_sql.size()) {
            const qsizetype start = m_pos;
            const TokenKind kind = scan();
            tokens.push_back({kind, m_sql.mid(start, m_pos - start)});
        }
        return tokens;
    }

private:
    // A null QChar past the end lets every look-ahead run without its own bounds check.
    QChar at(qsizetype i) const { return i < m_sql.size() ? m_sql[i] : QChar(); }

    TokenKind scan()
    {
        const QChar c = at(m_pos);
        const QChar next = at(m_pos + 1);
        if (c.isSpace())
            return scanWhile([](QChar ch) { return ch.isSpace(); }, TokenKind::Space);
        if (c == u'-' && next == u'-')
            return scanLineComment();
        if (c == u'/' && next == u'*')
            return scanBlockComment();
        // The N prefix is scanned into the String token; emitTokenText drops it again, so N'x'
        // comes out as 'x'.
        if ((c == u'N' || c == u'n') && next == u'\'') {
            ++m_pos;
            return scanQuoted(u'\'', TokenKind::String);
        }
        if (c == u'\'')
            return scanQuoted(u'\'', TokenKind::String);
        if (c == u'"')
            return scanQuoted(u'"', TokenKind::QuotedName);
        if (c == u'[')
            return scanQuoted(u']', TokenKind::QuotedName);
        if (c == u'?') {
            ++m_pos;
            return TokenKind::Positional;
        }
        if (c == u'@')
            return scanMarker();
        // ".5" starts a Number, while a '.' before anything but a digit is a Symbol, as in t.col.
        if (isDigit(c) || (c == u'.' && isDigit(next)))
            return scanNumber();
        if (isWordStart(c))
            return scanWhile(isWordChar, TokenKind::Word);
        return scanSymbol();
    }

    template <class Pred> TokenKind scanWhile(Pred pred, TokenKind kind)
    {
        while (m_pos < m_sql.size() && pred(m_sql[m_pos]))
            ++m_pos;
        return kind;
    }

    TokenKind scanLineComment()
    {
        while (m_pos < m_sql.size() && m_sql[m_pos] != u'\n')
            ++m_pos;
        return TokenKind::Comment;
    }

    TokenKind scanBlockComment()
    {
        const qsizetype end = m_sql.indexOf(u"*/", m_pos + 2);
        m_pos = end < 0 ? m_sql.size() : end + 2;
        return TokenKind::Comment;
    }

    /// A quoted run; a doubled closing quote stands for itself.
    TokenKind scanQuoted(QChar close, TokenKind kind)
    {
        // Steps over the opening quote; an unterminated run stops at the end of the text. 'it''s'
        // stays one String token because the doubled quote is stepped over in pairs.
        ++m_pos;
        while (m_pos < m_sql.size()) {
            if (m_sql[m_pos] != close) {
                ++m_pos;
                continue;
            }
            if (at(m_pos + 1) == close) {
                m_pos += 2;
                continue;
            }
            ++m_pos;
            break;
        }
        return kind;
    }

    TokenKind scanMarker()
    {
        // "@@name" is a List and "@name" a Named marker. Without a word start after the at signs,
        // only one '@' is taken as a Symbol, so "@@1" gives the Symbol '@' and the next scan
        // starts at the second '@'.
        const bool list = at(m_pos + 1) == u'@';
        const qsizetype nameStart = m_pos + (list ? 2 : 1);
        if (!isWordStart(at(nameStart))) {
            ++m_pos;
            return TokenKind::Symbol;
        }
        m_pos = nameStart;
        scanWhile(isWordChar, TokenKind::Word);
        return list ? TokenKind::List : TokenKind::Named;
    }

    TokenKind scanNumber()
    {
        // Digits and dots are taken greedily, so "1.2.3" is one Number. An exponent is taken only
        // when digits follow its optional sign: "1e5" is one Number, while in "1ex" the Number
        // stops before 'e'.
        scanWhile([](QChar ch) { return isDigit(ch) || ch == u'.'; }, TokenKind::Number);
        const QChar e = at(m_pos);
        if (e == u'e' || e == u'E') {
            qsizetype p = m_pos + 1;
            if (at(p) == u'+' || at(p) == u'-')
                ++p;
            if (isDigit(at(p))) {
                m_pos = p;
                scanWhile(isDigit, TokenKind::Number);
            }
        }
        return TokenKind::Number;
    }

    TokenKind scanSymbol()
    {
        // Two-character operators are tried before the one-character fallback, so "<>" and "::"
        // each come out as one Symbol.
        static const QStringView pairs[] = {u"<>", u"!=", u"<=", u">=", u"||", u"::"};
        for (QStringView pair : pairs) {
            if (m_sql.mid(m_pos, 2) == pair) {
                m_pos += 2;
                return TokenKind::Symbol;
            }
        }
        ++m_pos;
        return TokenKind::Symbol;
    }

    QStringView m_sql;
    qsizetype m_pos = 0;
};

/// Words that are syntax, never names.
const QSet<QString>& reservedWords()
{
    // Membership is tested with upper-case text. These words are never quoted as names, a pattern
    // or operand never starts with one, and apart from END none ends an operand.
    static const QSet<QString> words = {
        u"ADD"_s,
        u"ALL"_s,
        u"ALTER"_s,
        u"AND"_s,
        u"ANY"_s,
        u"AS"_s,
        u"ASC"_s,
        u"BEGIN"_s,
        u"BETWEEN"_s,
        u"BY"_s,
        u"CASE"_s,
        u"CAST"_s,
        u"CHECK"_s,
        u"COLLATE"_s,
        u"COLUMN"_s,
        u"COMMIT"_s,
        u"CONSTRAINT"_s,
        u"CREATE"_s,
        u"CROSS"_s,
        u"DEFAULT"_s,
        u"DEFERRABLE"_s,
        u"DEFERRED"_s,
        u"DELETE"_s,
        u"DESC"_s,
        u"DISTINCT"_s,
        u"DROP"_s,
        u"ELSE"_s,
        u"END"_s,
        u"ESCAPE"_s,
        u"EXCEPT"_s,
        u"EXISTS"_s,
        u"FALSE"_s,
        u"FOREIGN"_s,
        u"FROM"_s,
        u"FULL"_s,
        u"GROUP"_s,
        u"HAVING"_s,
        u"IDENTITY"_s,
        u"IF"_s,
        u"IMMEDIATE"_s,
        u"IN"_s,
        u"INDEX"_s,
        u"INITIALLY"_s,
        u"INNER"_s,
        u"INSERT"_s,
        u"INTERSECT"_s,
        u"INTO"_s,
        u"IS"_s,
        u"JOIN"_s,
        u"KEY"_s,
        u"LEFT"_s,
        u"LIKE"_s,
        u"LIMIT"_s,
        u"NOT"_s,
        u"NULL"_s,
        u"OFFSET"_s,
        u"ON"_s,
        u"OR"_s,
        u"ORDER"_s,
        u"OUTER"_s,
        u"PERCENT"_s,
        u"PRIMARY"_s,
        u"REFERENCES"_s,
        u"RIGHT"_s,
        u"ROLLBACK"_s,
        u"SELECT"_s,
        u"SET"_s,
        u"SOME"_s,
        u"TABLE"_s,
        u"THEN"_s,
        u"TOP"_s,
        u"TRANSACTION"_s,
        u"TRUE"_s,
        u"UNION"_s,
        u"UNIQUE"_s,
        u"UPDATE"_s,
        u"VALUES"_s,
        u"VIEW"_s,
        u"WHEN"_s,
        u"WHERE"_s,
        u"WITH"_s,
        // Reads back the row an INSERT wrote (both engines).
        u"RETURNING"_s,
    };
    return words;
}

/// Type names and built-in values: left as written unless the catalog has such a name.
const QSet<QString>& softKeywords()
{
    // translateWord leaves these unquoted for PostgreSQL unless the catalog, keyed in lower case,
    // holds a table or column of that name, in which case the word is quoted as a name.
    static const QSet<QString> words = {
        u"BIGINT"_s,       u"BIT"_s,
        u"BOOLEAN"_s,      u"CHAR"_s,
        u"CURRENT_DATE"_s, u"CURRENT_TIMESTAMP"_s,
        u"DATE"_s,         u"DATETIME"_s,
        u"DECIMAL"_s,      u"DOUBLE"_s,
        u"FLOAT"_s,        u"INT"_s,
        u"INTEGER"_s,      u"LOCALTIMESTAMP"_s,
        u"MONEY"_s,        u"NCHAR"_s,
        u"NTEXT"_s,        u"NUMERIC"_s,
        u"NVARCHAR"_s,     u"PRECISION"_s,
        u"REAL"_s,         u"SMALLINT"_s,
        u"TEXT"_s,         u"TIMESTAMP"_s,
        u"TINYINT"_s,      u"VARCHAR"_s,
    };
    return words;
}

bool isIntegerType(const QString& upper)
{
    return upper == u"INT" || upper == u"INTEGER" || upper == u"BIGINT" || upper == u"SMALLINT" ||
           upper == u"TINYINT";
}

bool isDateType(const QString& upper)
{
    return upper == u"DATETIME" || upper == u"SMALLDATETIME" || upper == u"DATETIME2" ||
           upper == u"DATE";
}

bool isStringType(const QString& upper)
{
    return upper == u"VARCHAR" || upper == u"NVARCHAR" || upper == u"CHAR" || upper == u"NCHAR" ||
           upper == u"TEXT" || upper == u"NTEXT";
}

/// Words that begin a table constraint in a column list, not a column.
bool isConstraintWord(const QString& upper)
{
    return upper == u"CONSTRAINT" || upper == u"PRIMARY" || upper == u"FOREIGN" ||
           upper == u"UNIQUE" || upper == u"CHECK" || upper == u"INDEX" || upper == u"KEY";
}

/// A type as written: its name (upper case, two words for "double precision") and the
/// text inside its parentheses.
struct TypeSpan
{
    // first and last are inclusive token indices; last reaches the closing parenthesis when there
    // is one. arguments joins the significant tokens inside the parentheses without blanks, so
    // "decimal ( 10 , 2 )" gives "10,2".
    int first = 0;
    int last = 0;
    QString name;
    QString written;
    QString arguments;

    bool isMax() const { return arguments.compare(u"max", Qt::CaseInsensitive) == 0; }
    QString withArguments(const QString& base) const
    {
        return arguments.isEmpty() ? base : base + u'(' + arguments + u')';
    }
};

/// The engine's spelling of a T-SQL type.
QString mappedType(const TypeSpan& type, SqlDialect dialect, bool identity)
{
    // SQLite keeps the written name and drops a "(max)", so nvarchar(max) gives nvarchar, and an
    // identity of any whole-number type becomes "integer". PostgreSQL maps each known type by
    // name, and any other is lower-cased with its arguments kept, e.g. DECIMAL(10,2) gives
    // decimal(10,2) and BIGINT gives bigint.
    const QString& n = type.name;
    if (dialect == SqlDialect::SQLite) {
        // An identity key is SQLite's rowid only when declared "integer".
        if (identity && isIntegerType(n))
            return u"integer"_s;
        return type.isMax() ? type.written : type.withArguments(type.written);
    }
    if (n == u"DATETIME" || n == u"DATETIME2")
        return u"timestamp(3)"_s;
    if (n == u"SMALLDATETIME")
        return u"timestamp(0)"_s;
    if (n == u"BIT" || n == u"INT" || n == u"INTEGER")
        return u"integer"_s;
    if (n == u"TINYINT")
        return u"smallint"_s;
    if (n == u"MONEY")
        return u"numeric(19,4)"_s;
    if (n == u"SMALLMONEY")
        return u"numeric(10,4)"_s;
    if (n == u"NVARCHAR" || n == u"VARCHAR")
        return type.isMax() ? u"text"_s : type.withArguments(u"varchar"_s);
    if (n == u"NCHAR" || n == u"CHAR")
        return type.withArguments(u"char"_s);
    if (n == u"NTEXT" || n == u"TEXT")
        return u"text"_s;
    if (n == u"FLOAT")
        return u"double precision"_s;
    if (n == u"UNIQUEIDENTIFIER")
        return u"uuid"_s;
    if (n == u"IMAGE" || n == u"VARBINARY" || n == u"BINARY")
        return u"bytea"_s;
    return type.withArguments(type.written.toLower());
}

/// One piece of output: text, or a marker.
struct OutItem
{
    QString text;
    int marker = -1;
};

/// Text, or a range of source tokens translated in place, put before a token.
struct Insertion
{
    // before is written first, then the source tokens [from, to) through emitToken, so their own
    // replacements and after-text still apply even when those tokens are skipped in place; after
    // comes last. With from equal to to, only text is written.
    QString before;
    int from = 0;
    int to = 0;
    QString after;
};

class Translation
{
public:
    // Every per-token vector has one slot per token. m_insertions has one more, for text placed
    // after the last token.
    Translation(const QString& sql, SqlDialect dialect, const IdentifierCatalog& catalog)
        : m_tokens(Tokenizer(sql).run())
        , m_dialect(dialect)
        , m_catalog(catalog)
    {
        const std::size_t n = m_tokens.size();
        m_match.assign(n, -1);
        m_scope.assign(n, -1);
        m_skip.assign(n, false);
        m_replacement.resize(n);
        m_after.resize(n);
        m_insertions.resize(n + 1);
        m_ordinal.assign(n, 0);
    }

    // The parentheses must be matched and the markers numbered first, because every rewrite reads
    // m_match and m_scope. A call is rewritten only if no earlier rewrite already skipped or
    // replaced its name, so no call is rewritten twice.
    TranslatedSql run()
    {
        matchParentheses();
        numberPositionalMarkers();
        for (int i = 0; i < count(); ++i) {
            if (m_tokens[i].kind != TokenKind::Word)
                continue;
            const QString upper = m_tokens[i].text.toString().toUpper();
            if (upper == u"SELECT")
                moveTop(i);
            else if (upper == u"CREATE")
                rewriteCreateTable(i);
            else if (upper == u"ALTER")
                rewriteAlterTable(i);
            else if (upper == u"BEGIN" && m_dialect == SqlDialect::SQLite)
                beginImmediately(i);
            else if (upper == u"LIKE" && m_dialect == SqlDialect::PostgreSQL)
                rewriteLike(i);
            else if (isCall(i) && !m_skip[i] && !m_replacement[i])
                rewriteCall(i, upper);
        }
        // Definitions keep their expressions, which other programs read as well.
        const int first = nextSignificant(-1);
        // nextSignificant(-1) is the first significant token, or -1 for a blank statement. The
        // text-aware "+" rewrite runs after the walk so that it sees the other rewrites, and only
        // for SQLite; concatenation "+" becomes "||" in both engines at emission.
        if (m_dialect == SqlDialect::SQLite && !isWord(first, u"CREATE") &&
            !isWord(first, u"ALTER"))
            addTextAware();
        emitAll();
        describeStatement();
        return std::move(m_result);
    }

private:
    int count() const { return int(m_tokens.size()); }

    bool isSignificant(int i) const
    {
        return m_tokens[i].kind != TokenKind::Space && m_tokens[i].kind != TokenKind::Comment;
    }

    int nextSignificant(int i) const
    {
        for (int j = i + 1; j < count(); ++j) {
            if (isSignificant(j))
                return j;
        }
        return -1;
    }

    int previousSignificant(int i) const
    {
        for (int j = i - 1; j >= 0; --j) {
            if (isSignificant(j))
                return j;
        }
        return -1;
    }

    bool isSymbol(int i, QStringView symbol) const
    {
        return i >= 0 && m_tokens[i].kind == TokenKind::Symbol && m_tokens[i].text == symbol;
    }

    bool isWord(int i, QStringView word) const
    {
        return i >= 0 && m_tokens[i].kind == TokenKind::Word &&
               m_tokens[i].text.compare(word, Qt::CaseInsensitive) == 0;
    }

    /// A name followed by "(" calls a function, unless it names the table of a column list.
    bool isCall(int i) const
    {
        // Excludes the table of "CREATE INDEX ix ON t (cols)", found by looking two tokens back
        // from ON, and of INTO t (, REFERENCES t (, TABLE t ( and IF NOT EXISTS t (.
        if (!isSymbol(nextSignificant(i), u"("))
            return false;
        const int before = previousSignificant(i);
        if (isWord(before, u"ON") &&
            isWord(previousSignificant(previousSignificant(before)), u"INDEX"))
            return false;
        return !isWord(before, u"INTO") && !isWord(before, u"REFERENCES") &&
               !isWord(before, u"TABLE") && !isWord(before, u"EXISTS");
    }

    QString upperAt(int i) const { return m_tokens[i].text.toString().toUpper(); }

    /// The type that begins at token i, with its parentheses.
    std::optional<TypeSpan> typeAt(int i) const
    {
        // Returns nothing when the token is not a Word. "double precision" and "character varying"
        // take both words. Parentheses count only when matched, e.g. "nvarchar ( max )" gives name
        // NVARCHAR, arguments "max" and last at the ')'.
        if (i < 0 || m_tokens[i].kind != TokenKind::Word)
            return std::nullopt;
        TypeSpan type{i, i, upperAt(i), m_tokens[i].text.toString(), {}};
        int next = nextSignificant(i);
        if ((type.name == u"DOUBLE" && isWord(next, u"PRECISION")) ||
            (type.name == u"CHARACTER" && isWord(next, u"VARYING"))) {
            type.name += u' ' + upperAt(next);
            type.written += u' ' + m_tokens[next].text.toString();
            type.last = next;
            next = nextSignificant(next);
        }
        if (isSymbol(next, u"(") && m_match[next] > next) {
            for (int j = next + 1; j < m_match[next]; ++j) {
                if (isSignificant(j))
                    type.arguments += m_tokens[j].text;
            }
            type.last = m_match[next];
        }
        return type;
    }

    /// Writes text in place of the tokens of a type.
    void replaceSpan(int first, int last, const QString& text)
    {
        // The first token is always a Word from typeAt or the IDENTITY word, and emitTokenText
        // applies replacements only to Words; the one replacement stands for the whole span.
        m_replacement[first] = text;
        for (int j = first + 1; j <= last; ++j)
            m_skip[j] = true;
    }

    void skipRange(int from, int to)
    {
        // Half-open: token to stays.
        for (int j = from; j < to; ++j)
            m_skip[j] = true;
    }

    /// CREATE TABLE [IF NOT EXISTS] name (columns): the columns' types.
    void rewriteCreateTable(int create)
    {
        // After IF, three steps over NOT and EXISTS reach the name, and lastPartOfName steps over
        // a schema. Only commas whose scope is the list's own parenthesis split columns, so the
        // comma inside decimal(10,2) does not.
        const int table = nextSignificant(create);
        if (!isWord(table, u"TABLE"))
            return;
        int name = nextSignificant(table);
        if (isWord(name, u"IF"))
            name = nextSignificant(nextSignificant(nextSignificant(name)));
        name = lastPartOfName(name);
        const int open = nextSignificant(name);
        if (!isSymbol(open, u"(") || m_match[open] < open)
            return;
        forEachElement(nextSignificant(open), m_match[open], open,
                       [this](int first, int end) { rewriteColumn(first, end); });
    }

    /// ALTER TABLE name ADD columns, or ALTER COLUMN name type.
    /// A SQLite transaction takes the write lock at its start: one that read first and
    /// writes later would fail at once (busy) when another program wrote meanwhile, while
    /// this way it waits its turn and reads what the other wrote.
    void beginImmediately(int begin)
    {
        // Only a BEGIN at the start of its statement, followed by nothing, ';' or TRANSACTION, is
        // changed; "BEGIN TRANSACTION" becomes "BEGIN IMMEDIATE TRANSACTION", and "BEGIN TRAN" or
        // a block's BEGIN stays as it is.
        const int before = previousSignificant(begin);
        if (before >= 0 && !isSymbol(before, u";"))
            return;
        const int next = nextSignificant(begin);
        if (next >= 0 && !isSymbol(next, u";") && !isWord(next, u"TRANSACTION"))
            return;
        m_after[begin] += u" IMMEDIATE"_s;
    }

    void rewriteAlterTable(int alter)
    {
        const int table = nextSignificant(alter);
        if (!isWord(table, u"TABLE"))
            return;
        // action is the token after the possibly qualified table name. For ADD, top-level commas,
        // those with the scope of the ADD word, separate the columns up to the end of the
        // statement; an optional COLUMN after the action is stepped over.
        const int action = nextSignificant(lastPartOfName(nextSignificant(table)));
        int column = nextSignificant(action);
        if (isWord(column, u"COLUMN"))
            column = nextSignificant(column);
        if (isWord(action, u"ADD")) {
            forEachElement(column, count(), m_scope[action],
                           [this](int first, int end) { rewriteColumn(first, end); });
            return;
        }
        if (!isWord(action, u"ALTER"))
            return;
        // The new type follows the column name, and COLLATE and NULL or NOT NULL may follow it;
        // collation holds the engine's name of a COLLATE value.
        const auto type = typeAt(nextSignificant(column));
        if (!type)
            return;
        const QString mapped = mappedType(*type, m_dialect, false);
        replaceSpan(type->first, type->last, mapped);
        int last = type->last;
        QString collation;
        const int collate = nextSignificant(last);
        if (isWord(collate, u"COLLATE") && nextSignificant(collate) >= 0) {
            last = nextSignificant(collate);
            collation = translateWord(last);
        }
        // SQL Server's column takes NULL unless the statement says NOT NULL.
        const int nullFirst = nextSignificant(last);
        const bool notNull =
            isWord(nullFirst, u"NOT") && isWord(nextSignificant(nullFirst), u"NULL");
        const int nullLast =
            notNull ? nextSignificant(nullFirst) : (isWord(nullFirst, u"NULL") ? nullFirst : -1);
        if (m_dialect == SqlDialect::SQLite) {
            const int table = lastPartOfName(nextSignificant(nextSignificant(alter)));
            // SQLite is not given an ALTER COLUMN here. The change is stored in the result
            // instead, and only the first one found is kept.
            if (!m_result.columnChange)
                m_result.columnChange = ColumnChange{nameAt(table), nameAt(column), mapped,
                                                     type->name,    collation,      notNull};
            return;
        }
        // The values convert as SQL Server converts them: text to dates and numbers too.
        const QString name = quoteName(nameAt(column));
        const QString conversion =
            isDateType(type->name) ? u"kv_textdate("_s + name + u", 0)"_s : name + u"::"_s + mapped;
        // For "ALTER COLUMN c int NOT NULL" the output is "ALTER COLUMN "c" TYPE integer USING
        // "c"::integer, ALTER COLUMN "c" SET NOT NULL". The after-text follows the collation when
        // there is one, because COLLATE must come before USING.
        m_insertions[type->first].push_back({u"TYPE "_s, 0, 0, {}});
        // The type's own tokens after its first are skipped, and their text with them.
        m_after[last == type->last ? type->first : last] +=
            u" USING "_s + conversion + u", ALTER COLUMN "_s + name +
            (notNull ? u" SET NOT NULL"_s : u" DROP NOT NULL"_s);
        // The written NULL or NOT NULL, with the blank before it, is dropped because the appended
        // SET or DROP NOT NULL already states it.
        if (nullLast >= 0)
            skipRange(last + 1, nullLast + 1);
    }

    int lastPartOfName(int name) const
    {
        // "dbo.Orders" gives the index of Orders; a name without dots gives itself.
        while (isSymbol(nextSignificant(name), u"."))
            name = nextSignificant(nextSignificant(name));
        return name;
    }

    /// Calls action(first, end) for the comma-separated elements from first to end whose
    /// commas lie in scope.
    template <class Action> void forEachElement(int first, int end, int scope, Action action)
    {
        // Each element is [first, stop), and the next one starts at the first significant token
        // after the comma. For "a int, b decimal(10,2)" the action runs twice.
        while (first >= 0 && first < end) {
            int stop = first;
            while (stop < end && !(isSymbol(stop, u",") && m_scope[stop] == scope))
                ++stop;
            action(first, stop);
            first = stop < end ? nextSignificant(stop) : -1;
        }
    }

    /// A column definition "name type [IDENTITY[(seed, step)]] ...": the type is never
    /// a name, and IDENTITY becomes the engine's own.
    void rewriteColumn(int name, int end)
    {
        // A table constraint such as "PRIMARY KEY (a)" has no type to map, and a computed column
        // "c AS expr" has no type at all. IDENTITY counts only at the column name's own
        // parenthesis level, and the last one found wins.
        if (m_tokens[name].kind == TokenKind::Word && isConstraintWord(upperAt(name)))
            return;
        const int typeStart = nextSignificant(name);
        if (typeStart < 0 || typeStart >= end || isWord(typeStart, u"AS"))
            return;
        const auto type = typeAt(typeStart);
        if (!type)
            return;
        int identity = -1;
        for (int j = type->last + 1; j < end; ++j) {
            if (isWord(j, u"IDENTITY") && m_scope[j] == m_scope[name])
                identity = j;
        }
        replaceSpan(type->first, type->last, mappedType(*type, m_dialect, identity >= 0));
        if (identity >= 0)
            rewriteIdentity(identity);
    }

    void rewriteIdentity(int identity)
    {
        // PostgreSQL: "IDENTITY(100, 5)" becomes "GENERATED BY DEFAULT AS IDENTITY (START WITH 100
        // INCREMENT BY 5)", and no seed or (1, 1) gives the plain form. SQLite gets empty text, so
        // IDENTITY and its parentheses vanish, leaving the "integer" type that mappedType chose.
        const int open = nextSignificant(identity);
        const bool seeded = isSymbol(open, u"(") && m_match[open] > open;
        QString text;
        if (m_dialect == SqlDialect::PostgreSQL) {
            text = u"GENERATED BY DEFAULT AS IDENTITY"_s;
            if (seeded) {
                QStringList numbers;
                for (int j = open + 1; j < m_match[open]; ++j) {
                    if (m_tokens[j].kind == TokenKind::Number)
                        numbers << m_tokens[j].text.toString();
                }
                if (numbers.size() == 2 && numbers != QStringList{u"1"_s, u"1"_s})
                    text += u" (START WITH %1 INCREMENT BY %2)"_s.arg(numbers[0], numbers[1]);
            }
        }
        replaceSpan(identity, seeded ? m_match[open] : identity, text);
    }

    /// The last token of the operand that begins at token i: a literal, marker, name, call
    /// or parenthesised expression, with its COLLATE clause.
    int primaryEnd(int i) const
    {
        // A matched '(' or a call ends at its ')', and a name ends at its last dotted part. A
        // following "COLLATE x" is included, so "t.col COLLATE x" ends at x. An unmatched
        // parenthesis gives -1.
        int end = i;
        if (isSymbol(i, u"(")) {
            end = m_match[i];
        } else if (m_tokens[i].kind == TokenKind::Word && isSymbol(nextSignificant(i), u"(")) {
            end = m_match[nextSignificant(i)];
        } else if (m_tokens[i].kind == TokenKind::Word ||
                   m_tokens[i].kind == TokenKind::QuotedName) {
            end = lastPartOfName(i);
        }
        if (end >= 0 && isWord(nextSignificant(end), u"COLLATE"))
            end = nextSignificant(nextSignificant(end));
        return end;
    }

    /// The last token of a pattern: operands joined by "+" or "||".
    int patternEnd(int i) const
    {
        // For "'%' + @p + '%'" the end is the last string, since the pattern continues across each
        // "+" or "||".
        int end = primaryEnd(i);
        while (end >= 0) {
            const int op = nextSignificant(end);
            if (!isSymbol(op, u"+") && !isSymbol(op, u"||"))
                break;
            const int next = nextSignificant(op);
            if (next < 0)
                break;
            end = primaryEnd(next);
        }
        return end;
    }

    /// PostgreSQL's LIKE knows neither SQL Server's character classes nor text of a
    /// nondeterministic collation (the name columns): the pattern becomes a regular
    /// expression matched without case under a deterministic collation.
    void rewriteLike(int like)
    {
        // "name NOT LIKE 'a%' ESCAPE '!'" becomes "name !~* kv_likeregex('a%', '!') COLLATE
        // "und-x-icu"". A pattern that starts with a reserved word is left to translateWord, which
        // turns that LIKE into ILIKE.
        const int start = nextSignificant(like);
        if (start < 0 ||
            (m_tokens[start].kind == TokenKind::Word && reservedWords().contains(upperAt(start))))
            return;
        const int end = patternEnd(start);
        if (end < 0)
            return;
        const int before = previousSignificant(like);
        const bool negated = isWord(before, u"NOT");
        // NOT and the blank after it are dropped; the operator itself carries the negation.
        if (negated)
            skipRange(before, like);
        m_replacement[like] = negated ? u"!~*"_s : u"~*"_s;
        m_insertions[start].push_back({u"kv_likeregex("_s, 0, 0, {}});
        const QString close = u") COLLATE \"und-x-icu\""_s;
        const int escape = nextSignificant(end);
        const int escapeValue = isWord(escape, u"ESCAPE") ? nextSignificant(escape) : -1;
        if (escapeValue < 0) {
            m_after[end] += close;
            return;
        }
        const int escapeEnd = primaryEnd(escapeValue);
        // The escape value's tokens are moved into the call behind the pattern, and their place,
        // including the ESCAPE word, is skipped.
        m_insertions[end + 1].push_back({u", "_s, escapeValue, escapeEnd + 1, close});
        skipRange(end + 1, escapeEnd + 1);
    }

    void matchParentheses()
    {
        std::vector<int> open;
        for (int i = 0; i < count(); ++i) {
            // A token's scope is the innermost '(' open before it. A '(' gets the scope outside
            // itself because it is pushed after this line; a ')' is set again after its pop, so it
            // also gets the outer scope. Unmatched parentheses keep m_match at -1.
            m_scope[i] = open.empty() ? -1 : open.back();
            if (isSymbol(i, u"(")) {
                open.push_back(i);
            } else if (isSymbol(i, u")") && !open.empty()) {
                m_match[open.back()] = i;
                m_match[i] = open.back();
                open.pop_back();
                m_scope[i] = open.empty() ? -1 : open.back();
            }
        }
    }

    void numberPositionalMarkers()
    {
        // Ordinals count from 0 in text order and are fixed before any rewrite, so a '?' moved by
        // TOP keeps its number.
        int next = 0;
        for (int i = 0; i < count(); ++i) {
            if (m_tokens[i].kind == TokenKind::Positional)
                m_ordinal[i] = next++;
        }
    }

    /// Where a SELECT at token i ends: before the closing parenthesis around it, else
    /// before the trailing semicolons and blanks of the statement.
    int selectEnd(int i) const
    {
        // Inside a subquery the limit goes before its ')'. At the top level, trailing blanks and
        // ';' are left after it, so "SELECT TOP 5 * FROM t;" becomes "SELECT * FROM t LIMIT 5;".
        const int open = m_scope[i];
        if (open >= 0 && m_match[open] >= 0)
            return m_match[open];
        int end = count();
        while (end > 0 && (!isSignificant(end - 1) || isSymbol(end - 1, u";")))
            --end;
        return end;
    }

    /// SELECT [DISTINCT|ALL] TOP n / TOP (n): drops the TOP clause and limits the SELECT.
    void moveTop(int select)
    {
        int top = nextSignificant(select);
        if (isWord(top, u"DISTINCT") || isWord(top, u"ALL"))
            top = nextSignificant(top);
        if (!isWord(top, u"TOP"))
            return;
        const int value = nextSignificant(top);
        if (value < 0)
            return;
        int from = value;
        int to = value + 1;
        int last = value;
        // "TOP (n)" moves the tokens inside the parentheses. Only a number or '?' is moved without
        // them; "TOP @n" and "TOP 10 PERCENT" stay as written.
        if (isSymbol(value, u"(") && m_match[value] > value) {
            from = value + 1;
            to = m_match[value];
            last = m_match[value];
        } else if (m_tokens[value].kind != TokenKind::Number &&
                   m_tokens[value].kind != TokenKind::Positional) {
            return;
        }
        if (isWord(nextSignificant(last), u"PERCENT"))
            return;
        const int resume = nextSignificant(last);
        const int skipTo = resume < 0 ? count() : resume;
        // TOP, its value and the blank after them are skipped up to the next significant token;
        // the insertion still writes the value's tokens at the limit.
        for (int j = top; j < skipTo; ++j)
            m_skip[j] = true;
        m_insertions[selectEnd(select)].push_back({u" LIMIT "_s, from, to, {}});
    }

    void rewriteCall(int name, const QString& upper)
    {
        const int open = nextSignificant(name);
        // "LEN(x)" becomes "length(rtrim(CAST(x AS text)))" for PostgreSQL and "length(rtrim(x))"
        // for SQLite, so trailing blanks do not count, as in SQL Server; the call's own
        // parentheses stay in the middle.
        if (upper == u"ISNULL") {
            m_replacement[name] = u"coalesce"_s;
        } else if (upper == u"LEN" && m_match[open] > open) {
            // SQL Server measures any value as text; PostgreSQL's rtrim takes text only.
            const bool postgres = m_dialect == SqlDialect::PostgreSQL;
            m_replacement[name] = postgres ? u"length(rtrim(CAST"_s : u"length(rtrim"_s;
            m_insertions[m_match[open]].push_back({postgres ? u" AS text))"_s : u")"_s, 0, 0, {}});
        } else if (upper == u"DATEDIFF" || upper == u"DATEADD" || upper == u"DATEPART" ||
                   upper == u"DATENAME") {
            // Only the date-part word changes, into a lower-case string, e.g. DATEADD(Day, 1, d)
            // becomes DATEADD('day', 1, d); the function name is kept.
            const int part = nextSignificant(open);
            if (part >= 0 && m_tokens[part].kind == TokenKind::Word)
                m_replacement[part] = u'\'' + m_tokens[part].text.toString().toLower() + u'\'';
        } else if (upper == u"CAST") {
            rewriteCast(name, open);
        } else if (upper == u"CONVERT") {
            rewriteConvert(name, open);
        } else if (upper == u"IIF") {
            rewriteIif(name, open);
        } else if (upper == u"CHOOSE") {
            rewriteChoose(name, open);
        } else if (upper == u"AVG" && m_dialect == SqlDialect::PostgreSQL) {
            rewriteAverage(name, open);
        } else if (upper == u"LOG") {
            rewriteLog(name, open);
        } else if (upper == u"TRY_CAST") {
            rewriteTryCast(name, open);
        } else if (upper == u"TRY_CONVERT") {
            rewriteTryConvert(name, open);
        } else if (const auto renamed = engineFunction(name, upper)) {
            m_replacement[name] = *renamed;
        }
    }

    /// The engine's name of a function whose own name it reserves or gives another meaning.
    std::optional<QString> engineFunction(int name, const QString& upper) const
    {
        if (m_dialect == SqlDialect::SQLite) {
            // LEFT and RIGHT are join words to SQLite's parser.
            if (upper == u"LEFT" || upper == u"RIGHT")
                return u"kv_"_s + upper.toLower();
            if (upper == u"STRING_AGG")
                return u"group_concat"_s;
            if (upper == u"COUNT_BIG")
                return u"count"_s;
            if (upper == u"AVG")
                return u"kv_avg"_s;
            return std::nullopt;
        }
        // CHAR and NCHAR are types to PostgreSQL's parser; its replace would refuse the
        // name columns and compare with case.
        const int before = previousSignificant(name);
        // A CHAR or NCHAR right after a non-reserved word or after AS is a type, as in "c
        // CHAR(10)" or "AS NCHAR(5)", and keeps its name; elsewhere it is a call and gets the kv_
        // name.
        const bool afterName =
            before >= 0 && m_tokens[before].kind == TokenKind::Word &&
            (!reservedWords().contains(upperAt(before)) || isWord(before, u"AS"));
        if ((upper == u"CHAR" || upper == u"NCHAR") && !afterName)
            return u"kv_"_s + upper.toLower();
        if (upper == u"REPLACE")
            return u"kv_replace"_s;
        if (upper == u"COUNT_BIG")
            return u"count"_s;
        return std::nullopt;
    }

    std::vector<int> argumentCommas(int open) const
    {
        std::vector<int> commas;
        // Only commas at the call's own parenthesis level count, so f(a, g(b, c)) has one.
        for (int j = open + 1; j < m_match[open]; ++j) {
            if (isSymbol(j, u",") && m_scope[j] == open)
                commas.push_back(j);
        }
        return commas;
    }

    /// Puts text in place of a symbol.
    void replaceSymbol(int i, const QString& text)
    {
        // Insertions at token i are written just before it, so skipping i lets the text take its
        // place.
        m_skip[i] = true;
        m_insertions[i].push_back({text, 0, 0, {}});
    }

    /// iif(condition, a, b): a CASE, which both engines have.
    void rewriteIif(int name, int open)
    {
        // "IIF(a > 1, 'x', 'y')" becomes "(CASE WHEN a > 1 THEN 'x' ELSE 'y' END)", blanks aside.
        // Any other argument count is left as written.
        if (m_match[open] < open)
            return;
        const std::vector<int> commas = argumentCommas(open);
        if (commas.size() != 2)
            return;
        m_replacement[name] = u"(CASE WHEN"_s;
        replaceSymbol(open, u" "_s);
        replaceSymbol(commas[0], u" THEN "_s);
        replaceSymbol(commas[1], u" ELSE "_s);
        m_insertions[m_match[open]].push_back({u" END"_s, 0, 0, {}});
    }

    /// log(x) is the natural logarithm and log(x, base) one to a base; both engines take
    /// log(x) for base 10 and put the base first.
    void rewriteLog(int name, int open)
    {
        if (m_match[open] < open)
            return;
        const std::vector<int> commas = argumentCommas(open);
        // "log(x)" becomes "ln(x)", and "log(x, b)" becomes "(ln(x) / ln( b))", whose closing
        // parenthesis is inserted just after the call's.
        if (commas.empty()) {
            m_replacement[name] = u"ln"_s;
            return;
        }
        if (commas.size() != 1)
            return;
        m_replacement[name] = u"(ln"_s;
        replaceSymbol(commas[0], u") / ln("_s);
        m_insertions[m_match[open] + 1].push_back({u")"_s, 0, 0, {}});
    }

    /// The second argument of kv_trycast: the type by name for SQLite, a typed NULL for
    /// PostgreSQL (whose result takes that type).
    QString tryCastType(const TypeSpan& type) const
    {
        // SQLite: "kv_trycast(x, 'INT')" carries the upper-case T-SQL name; PostgreSQL:
        // "kv_trycast(x, NULL::integer)".
        const QString mapped = mappedType(type, m_dialect, false);
        if (m_dialect == SqlDialect::SQLite)
            return u", '"_s + type.name + u"'"_s;
        return u", NULL::"_s + mapped;
    }

    /// The AS of CAST(value AS type) whose parenthesis opens at open; -1 when there is none.
    int castAs(int open) const
    {
        for (int j = m_match[open] - 1; j > open; --j) {
            if (isWord(j, u"AS") && m_scope[j] == open)
                return j;
        }
        return -1;
    }

    /// try_cast(value AS type): NULL where the value does not convert.
    void rewriteTryCast(int name, int open)
    {
        const int close = m_match[open];
        if (close < open)
            return;
        const int as = castAs(open);
        const auto type = as < 0 ? std::nullopt : typeAt(nextSignificant(as));
        if (!type)
            return;
        m_replacement[name] = u"kv_trycast"_s;
        // Drops from the blank before AS to the ')', so "TRY_CAST(x AS int)" keeps "x" and gets
        // the type argument just before the ')'.
        skipRange(previousSignificant(as) + 1, close);
        m_insertions[close].push_back({tryCastType(*type), 0, 0, {}});
    }

    /// try_convert(type, value[, style]): as try_cast.
    void rewriteTryConvert(int name, int open)
    {
        const int close = m_match[open];
        if (close < open)
            return;
        const std::vector<int> commas = argumentCommas(open);
        const auto type = commas.empty() ? std::nullopt : typeAt(nextSignificant(open));
        // The type must end before the first comma. The type, that comma and the blank after it
        // are dropped, as is any style from the second comma on, so "TRY_CONVERT(int, x, 101)"
        // keeps only x.
        if (!type || type->last >= commas[0])
            return;
        m_replacement[name] = u"kv_trycast"_s;
        skipRange(nextSignificant(open), nextSignificant(commas[0]));
        const int valueEnd = commas.size() > 1 ? commas[1] : close;
        skipRange(valueEnd, close);
        m_insertions[close].push_back({tryCastType(*type), 0, 0, {}});
    }

    /// avg(x): PostgreSQL's average of whole numbers has a fraction, SQL Server's is cut
    /// to a whole number of x's type; the smallest value (over the same window) tells that
    /// type.
    void rewriteAverage(int name, int open)
    {
        const int close = m_match[open];
        if (close < open)
            return;
        // last is the window's ')' when OVER follows, else the call's own ')'.
        int last = close;
        const int over = nextSignificant(close);
        if (isWord(over, u"OVER")) {
            const int window = nextSignificant(over);
            last = isSymbol(window, u"(") ? m_match[window] : window;
            if (last < 0)
                return;
        }
        // Argument and window are written twice, so an expression with a parameter marker is left
        // as avg and no marker is emitted twice.
        for (int j = open + 1; j <= last; ++j) {
            const TokenKind kind = m_tokens[j].kind;
            if (kind == TokenKind::Positional || kind == TokenKind::Named ||
                kind == TokenKind::List)
                return;
        }
        // "AVG(x) OVER (w)" becomes "kv_avgresult(avg(x) OVER (w), min(x) OVER (w))": the second
        // insertion writes the window's tokens again, and without OVER it writes nothing but the
        // ')'.
        m_replacement[name] = u"kv_avgresult(avg"_s;
        m_insertions[last + 1].push_back({u", min("_s, open + 1, close, u")"_s});
        m_insertions[last + 1].push_back({{}, close + 1, last + 1, u")"_s});
    }

    /// choose(index, a, b, ...): the value at a 1-based index, NULL outside them.
    void rewriteChoose(int name, int open)
    {
        if (m_match[open] < open)
            return;
        const std::vector<int> commas = argumentCommas(open);
        if (commas.empty())
            return;
        // "CHOOSE(i, 'a', 'b')" becomes "(CASE CAST( i AS integer) WHEN 1 THEN 'a' WHEN 2 THEN 'b'
        // END)". The CASE has no ELSE, so an index outside 1..2 gives NULL.
        m_replacement[name] = u"(CASE CAST("_s;
        replaceSymbol(open, u" "_s);
        for (std::size_t k = 0; k < commas.size(); ++k) {
            const QString head = k == 0 ? u" AS integer)"_s : QString();
            replaceSymbol(commas[k], head + u" WHEN %1 THEN "_s.arg(k + 1));
        }
        m_insertions[m_match[open]].push_back({u" END"_s, 0, 0, {}});
    }

    /// SQL Server cuts a number to an integer; PostgreSQL would round it.
    void truncateToInteger(int valueFirst, int valueEnd)
    {
        // Inside a CAST to int on PostgreSQL, "2.7" becomes "trunc(CAST(2.7 AS numeric))", giving
        // 2 rather than 3.
        m_insertions[valueFirst].push_back({u"trunc(CAST("_s, 0, 0, {}});
        m_insertions[valueEnd].push_back({u" AS numeric))"_s, 0, 0, {}});
    }

    /// CAST(value AS type).
    void rewriteCast(int name, int open)
    {
        const int close = m_match[open];
        if (close < open)
            return;
        const int as = castAs(open);
        const auto type = as < 0 ? std::nullopt : typeAt(nextSignificant(as));
        if (!type)
            return;
        // "CAST(x AS datetime)" becomes "kv_textdate(x , 0)": AS and the type are skipped and ",
        // 0" is put in the place of AS.
        if (m_dialect == SqlDialect::SQLite && isDateType(type->name)) {
            // SQLite would read a date's text as the number in front of it.
            m_replacement[name] = u"kv_textdate"_s;
            skipRange(as, close);
            m_insertions[as].push_back({u", 0"_s, 0, 0, {}});
            return;
        }
        // On PostgreSQL a whole-number target also gets its value truncated, from the value's
        // first token to the blank before AS.
        replaceSpan(type->first, type->last, mappedType(*type, m_dialect, false));
        if (m_dialect == SqlDialect::PostgreSQL && isIntegerType(type->name))
            truncateToInteger(nextSignificant(open), previousSignificant(as) + 1);
    }

    /// CONVERT(type, value[, style]): dates to text and back in a style, anything else as
    /// a CAST.
    void rewriteConvert(int name, int open)
    {
        const int close = m_match[open];
        if (close < open)
            return;
        std::vector<int> commas;
        for (int j = open + 1; j < close; ++j) {
            if (isSymbol(j, u",") && m_scope[j] == open)
                commas.push_back(j);
        }
        const auto type = commas.empty() ? std::nullopt : typeAt(nextSignificant(open));
        if (!type || type->last >= commas[0])
            return;
        const int valueFirst = nextSignificant(commas[0]);
        const bool styled = commas.size() > 1;
        // "CONVERT(varchar(10), d, 120)" becomes "kv_datetext(10, d, 120)"; the type span turns
        // into the length, which is 0 for max and 30 when no length is written.
        if (isStringType(type->name) && styled) {
            // kv_datetext(length, value, style), cut to the length as SQL Server does.
            bool numeric = false;
            const int length = type->arguments.toInt(&numeric);
            const QString given =
                numeric ? QString::number(length) : (type->isMax() ? u"0"_s : u"30"_s);
            m_replacement[name] = u"kv_datetext"_s;
            replaceSpan(type->first, type->last, given);
            return;
        }
        // "CONVERT(datetime, s, 103)" becomes "kv_textdate(s, 103)"; without a style, ", 0" is
        // added before the ')'.
        if (isDateType(type->name)) {
            m_replacement[name] = u"kv_textdate"_s;
            skipRange(type->first, valueFirst);
            if (!styled)
                m_insertions[close].push_back({u", 0"_s, 0, 0, {}});
            return;
        }
        // Any other type becomes a CAST and its style is dropped, e.g. "CONVERT(int, x)" becomes
        // "CAST(x AS integer)" on PostgreSQL, with truncation added there.
        const int valueEnd = styled ? commas[1] : close;
        m_replacement[name] = u"CAST"_s;
        skipRange(type->first, valueFirst);
        skipRange(valueEnd, close);
        if (m_dialect == SqlDialect::PostgreSQL && isIntegerType(type->name))
            truncateToInteger(valueFirst, valueEnd);
        m_insertions[close].push_back({u" AS "_s + mappedType(*type, m_dialect, false), 0, 0, {}});
    }

    /// Whether token i ends an operand (so that a "+" or "-" after it is binary).
    bool endsOperand(int i) const
    {
        if (i < 0)
            return false;
        switch (m_tokens[i].kind) {
        case TokenKind::String:
        case TokenKind::Number:
        case TokenKind::QuotedName:
        case TokenKind::Positional:
        case TokenKind::Named:
        case TokenKind::List:
            return true;
        case TokenKind::Word:
            // Reserved words other than END do not end an operand, so the '+' in "SELECT +1"
            // counts as a sign.
            return isWord(i, u"END") || !reservedWords().contains(upperAt(i));
        default:
            return isSymbol(i, u")");
        }
    }

    bool isTermOperator(int i) const
    {
        // "||" is grouped with the multiplying operators, so a chain walk crosses it as part of
        // one term.
        return isSymbol(i, u"*") || isSymbol(i, u"/") || isSymbol(i, u"%") || isSymbol(i, u"||");
    }

    /// The first token of the operand that ends at token j; -1 where it is not plain.
    int primaryStart(int j) const
    {
        if (j < 0)
            return -1;
        // A ')' opens back to its '(' and, for a call, to the call's name; CAST, LEFT and RIGHT
        // are reserved but count as calls here. For "f(x) OVER (w)" the walk goes back from OVER
        // to f.
        if (isSymbol(j, u")")) {
            int start = m_match[j];
            if (start < 0)
                return -1;
            const int before = previousSignificant(start);
            if (isWord(before, u"OVER"))
                return primaryStart(previousSignificant(before));
            if (before >= 0 && m_tokens[before].kind == TokenKind::Word && isCall(before) &&
                !reservedWords().contains(upperAt(before)))
                start = before;
            else if (isWord(before, u"CAST") || isWord(before, u"LEFT") || isWord(before, u"RIGHT"))
                start = before;
            return start;
        }
        // The CASE matching this END is found by counting END and CASE backwards at the same
        // parenthesis level, which skips nested CASE blocks.
        if (isWord(j, u"END")) {
            int depth = 0;
            for (int k = j; k >= 0; --k) {
                if (m_scope[k] != m_scope[j])
                    continue;
                if (isWord(k, u"END"))
                    ++depth;
                else if (isWord(k, u"CASE") && --depth == 0)
                    return k;
            }
            return -1;
        }
        if (m_tokens[j].kind == TokenKind::Word || m_tokens[j].kind == TokenKind::QuotedName) {
            if (m_tokens[j].kind == TokenKind::Word && reservedWords().contains(upperAt(j)))
                return -1;
            // A dotted name walks back to its first part, so "t.col" starts at t.
            while (isSymbol(previousSignificant(j), u".") &&
                   previousSignificant(previousSignificant(j)) >= 0)
                j = previousSignificant(previousSignificant(j));
            return j;
        }
        return endsOperand(j) ? j : -1;
    }

    /// The last token of the operand that begins at token i; -1 where it is not plain.
    int primaryLast(int i) const
    {
        if (i < 0)
            return -1;
        int end = -1;
        // The mirror of primaryStart: CASE runs to its matching END, a call or name is measured by
        // primaryEnd, and a trailing "OVER (w)" is included.
        if (isWord(i, u"CASE")) {
            int depth = 0;
            for (int k = i; k < count(); ++k) {
                if (m_scope[k] != m_scope[i])
                    continue;
                if (isWord(k, u"CASE"))
                    ++depth;
                else if (isWord(k, u"END") && --depth == 0)
                    return k;
            }
            return -1;
        }
        if (m_tokens[i].kind == TokenKind::Word && reservedWords().contains(upperAt(i)) &&
            !isCall(i))
            return -1;
        if (isSymbol(i, u"(") || (m_tokens[i].kind == TokenKind::Word && isCall(i)) ||
            m_tokens[i].kind == TokenKind::QuotedName || m_tokens[i].kind == TokenKind::Word) {
            end = primaryEnd(i);
        } else if (endsOperand(i)) {
            end = i;
        }
        if (end >= 0 && isWord(nextSignificant(end), u"OVER")) {
            const int open = nextSignificant(nextSignificant(end));
            end = isSymbol(open, u"(") ? m_match[open] : -1;
        }
        return end;
    }

    /// SQL Server's "+" joins two texts; SQLite's would add them as numbers. A "+" between
    /// operands that are not number literals becomes kv_add, which joins two texts and
    /// adds anything else; a chain a + b + c keeps its order from the left.
    void addTextAware()
    {
        for (int i = 0; i < count(); ++i) {
            // A "+" already taken as concatenation becomes "||" when written, and a "+" beside a
            // number literal stays a plain addition.
            if (!isSymbol(i, u"+") || isConcatenation(i))
                continue;
            const int before = previousSignificant(i);
            const int after = nextSignificant(i);
            if (!endsOperand(before) || after < 0 || m_tokens[before].kind == TokenKind::Number ||
                m_tokens[after].kind == TokenKind::Number)
                continue;
            const int chainStart = additiveChainStart(before);
            int last = primaryLast(after);
            // The right operand extends over "*", "/", "%" and "||", so "a + b * c" gives
            // "kv_add(a , b * c)".
            while (last >= 0 && isTermOperator(nextSignificant(last)))
                last = primaryLast(nextSignificant(nextSignificant(last)));
            if (chainStart < 0 || last < 0)
                continue;
            // "a + b + c" gives "kv_add(kv_add(a , b) , c)": the second '+' finds a as its chain
            // start through the original, unchanged "+", and both kv_add( insertions land before a
            // in the order they were added.
            m_insertions[chainStart].push_back({u"kv_add("_s, 0, 0, {}});
            replaceSymbol(i, u","_s);
            m_after[last] += u")"_s;
        }
    }

    /// The first token of the sum or difference whose last operand ends at token j.
    int additiveChainStart(int j) const
    {
        int start = primaryStart(j);
        while (start >= 0) {
            const int op = previousSignificant(start);
            if (isTermOperator(op) || ((isSymbol(op, u"+") || isSymbol(op, u"-")) &&
                                       endsOperand(previousSignificant(op)))) {
                start = primaryStart(previousSignificant(op));
                continue;
            }
            // A sign belongs to the operand after it: -a + b is (-a) + b.
            if (isSymbol(op, u"+") || isSymbol(op, u"-")) {
                start = op;
                continue;
            }
            break;
        }
        return start;
    }

    void emitAll()
    {
        // Runs to count() inclusive so insertions after the last token are written too. The text
        // after the last marker becomes the final piece, so there is always one more piece than
        // marker.
        for (int i = 0; i <= count(); ++i) {
            for (const Insertion& insertion : m_insertions[i])
                emitInsertion(insertion);
            if (i < count() && !m_skip[i])
                emitToken(i);
        }
        m_result.pieces.append(m_text);
    }

    void emitInsertion(const Insertion& insertion)
    {
        m_text += insertion.before;
        for (int j = insertion.from; j < insertion.to; ++j)
            emitToken(j);
        m_text += insertion.after;
    }

    void emitMarker(SqlMarker marker)
    {
        // "a = ? AND b = @x" gives pieces "a = ", " AND b = " and "", and markers Positional 0 and
        // Named x.
        m_result.pieces.append(m_text);
        m_text.clear();
        m_result.markers.push_back(std::move(marker));
    }

    void emitToken(int i)
    {
        emitTokenText(i);
        // After-text follows a token's own text also when the token is written by an insertion.
        m_text += m_after[i];
    }

    void emitTokenText(int i)
    {
        const Token& token = m_tokens[i];
        switch (token.kind) {
        case TokenKind::String:
            // Spaces, comments and numbers fall to the default case and pass through unchanged. A
            // quoted name is written in the engine's double quotes, e.g. [Name] becomes "Name".
            m_text += token.text.front() == u'\'' ? token.text : token.text.mid(1);
            return;
        case TokenKind::QuotedName:
            m_text += quoteName(unquote(token.text));
            return;
        case TokenKind::Word:
            m_text += m_replacement[i] ? *m_replacement[i] : translateWord(i);
            return;
        case TokenKind::Positional:
            emitMarker({SqlMarker::Kind::Positional, {}, m_ordinal[i]});
            return;
        case TokenKind::Named:
            emitMarker({SqlMarker::Kind::Named, token.text.mid(1).toString(), 0});
            return;
        case TokenKind::List:
            emitMarker({SqlMarker::Kind::List, token.text.mid(2).toString(), 0});
            return;
        case TokenKind::Symbol:
            m_text += isConcatenation(i) ? u"||"_s : token.text.toString();
            return;
        default:
            m_text += token.text;
            return;
        }
    }

    bool isStringLiteral(int i) const { return i >= 0 && m_tokens[i].kind == TokenKind::String; }

    bool isConcatenation(int i) const
    {
        // A '+' joins text when a string literal stands beside it or a text-giving call ends just
        // before it or begins just after it; "'Mr ' + name" is written "'Mr ' || name" in both
        // engines.
        if (m_tokens[i].text != u"+")
            return false;
        const int before = previousSignificant(i);
        const int after = nextSignificant(i);
        if (isStringLiteral(before) || isStringLiteral(after))
            return true;
        if (isSymbol(before, u")") && isTextCall(previousSignificant(m_match[before])))
            return true;
        return isTextCall(after);
    }

    /// A call of a function that gives text: "+" next to it joins text, as in SQL Server.
    bool isTextCall(int name) const
    {
        if (name < 0 || m_tokens[name].kind != TokenKind::Word)
            return false;
        const int open = nextSignificant(name);
        if (!isSymbol(open, u"(") || m_match[open] < open)
            return false;
        static const QSet<QString> textFunctions = {
            u"LEFT"_s,    u"RIGHT"_s,    u"SUBSTRING"_s, u"UPPER"_s,     u"LOWER"_s, u"LTRIM"_s,
            u"RTRIM"_s,   u"TRIM"_s,     u"REPLACE"_s,   u"REPLICATE"_s, u"SPACE"_s, u"STUFF"_s,
            u"REVERSE"_s, u"CONCAT"_s,   u"CONCAT_WS"_s, u"CHAR"_s,      u"NCHAR"_s, u"QUOTENAME"_s,
            u"STR"_s,     u"DATENAME"_s, u"NEWID"_s,
        };
        const QString upper = upperAt(name);
        if (textFunctions.contains(upper))
            return true;
        // CONVERT and CAST give text only when their target is a string type, e.g. CAST(x AS
        // nvarchar(10)).
        if (upper == u"CONVERT") {
            const auto type = typeAt(nextSignificant(open));
            return type && isStringType(type->name);
        }
        if (upper != u"CAST")
            return false;
        const int as = castAs(open);
        const auto type = as < 0 ? std::nullopt : typeAt(nextSignificant(as));
        return type && isStringType(type->name);
    }

    /// SQL Server's collation names: a case-insensitive one compares as KV_NOCASE, a
    /// case-sensitive or binary one by code points.
    std::optional<QString> collationName(const QString& upper) const
    {
        const bool postgres = m_dialect == SqlDialect::PostgreSQL;
        // "Latin1_General_CI_AS" contains "_CI_" and maps to KV_NOCASE; a name ending in "_BIN2"
        // or "_CS" maps to BINARY, or "C" on PostgreSQL. An unknown name gets no collation
        // mapping.
        if (upper == u"KV_NOCASE" || upper.contains(u"_CI_") || upper.endsWith(u"_CI"))
            return postgres ? u"\"KV_NOCASE\""_s : u"KV_NOCASE"_s;
        if (upper.contains(u"_CS_") || upper.endsWith(u"_CS") || upper.endsWith(u"_BIN") ||
            upper.endsWith(u"_BIN2"))
            return postgres ? u"\"C\""_s : u"BINARY"_s;
        return std::nullopt;
    }

    QString translateWord(int i) const
    {
        const QString word = m_tokens[i].text.toString();
        const QString upper = word.toUpper();
        // The order matters: a collation name comes first, then reserved words; SQLite keeps every
        // other word. PostgreSQL keeps calls, types after "::", window words and referential
        // actions, and soft keywords the catalog lacks. Everything else is quoted as a name.
        if (isWord(previousSignificant(i), u"COLLATE")) {
            if (const auto collation = collationName(upper))
                return *collation;
        }
        if (reservedWords().contains(upper)) {
            if (m_dialect == SqlDialect::PostgreSQL && upper == u"LIKE")
                return u"ILIKE"_s;
            return word;
        }
        if (m_dialect != SqlDialect::PostgreSQL || isCall(i) ||
            isSymbol(previousSignificant(i), u"::") || isWindowWord(i, upper) ||
            isReferentialAction(i, upper))
            return word;
        if (softKeywords().contains(upper) && !m_catalog.contains(word.toLower()))
            return word;
        return quoteName(word);
    }

    /// "ON DELETE CASCADE", "ON UPDATE NO ACTION", ...: syntax after ON DELETE or UPDATE.
    bool isReferentialAction(int i, const QString& upper) const
    {
        // For "ON DELETE NO ACTION", ACTION steps back over NO to the verb, and NO, CASCADE and
        // RESTRICT look at the verb directly; the verb must follow ON.
        int verb = previousSignificant(i);
        if (upper == u"ACTION" && isWord(verb, u"NO"))
            verb = previousSignificant(verb);
        else if (upper != u"CASCADE" && upper != u"RESTRICT" && upper != u"NO")
            return false;
        return (isWord(verb, u"DELETE") || isWord(verb, u"UPDATE")) &&
               isWord(previousSignificant(verb), u"ON");
    }

    /// The words of a window, "OVER (PARTITION BY a ROWS BETWEEN 1 PRECEDING AND CURRENT
    /// ROW)", are syntax there and names elsewhere.
    bool isWindowWord(int i, const QString& upper) const
    {
        static const QSet<QString> words = {
            u"PARTITION"_s, u"ROWS"_s,      u"RANGE"_s,   u"UNBOUNDED"_s,
            u"PRECEDING"_s, u"FOLLOWING"_s, u"CURRENT"_s, u"ROW"_s,
        };
        // Checks only the innermost parenthesis, which must directly follow OVER.
        const int open = m_scope[i];
        return open >= 0 && words.contains(upper) && isWord(previousSignificant(open), u"OVER");
    }

    QString quoteName(const QString& name) const
    {
        // With the catalog {"customer": "Customer"}, PostgreSQL writes customer as "Customer";
        // SQLite keeps the given spelling. Inner double quotes are doubled.
        QString spelled = name;
        if (m_dialect == SqlDialect::PostgreSQL)
            spelled = m_catalog.value(name.toLower(), name);
        spelled.replace(u'"', u"\"\""_s);
        return u'"' + spelled + u'"';
    }

    QString nameAt(int i) const
    {
        if (i < 0)
            return {};
        if (m_tokens[i].kind == TokenKind::QuotedName)
            return unquote(m_tokens[i].text);
        if (m_tokens[i].kind == TokenKind::Word)
            return m_tokens[i].text.toString();
        return {};
    }

    /// The kind of the statement, the table it writes, and whether another one follows.
    void describeStatement()
    {
        // A statement starting with WITH counts as a Select. The target is the word after INSERT
        // INTO, UPDATE or DELETE FROM.
        m_result.dialect = m_dialect;
        int first = nextSignificant(-1);
        const QString verb = first >= 0 ? m_tokens[first].text.toString().toUpper() : QString();
        int target = nextSignificant(first);
        if (verb == u"SELECT" || verb == u"WITH") {
            m_result.kind = SqlStatementKind::Select;
        } else if (verb == u"INSERT") {
            m_result.kind = SqlStatementKind::Insert;
            if (isWord(target, u"INTO"))
                target = nextSignificant(target);
        } else if (verb == u"UPDATE") {
            m_result.kind = SqlStatementKind::Update;
        } else if (verb == u"DELETE") {
            m_result.kind = SqlStatementKind::Delete;
            if (isWord(target, u"FROM"))
                target = nextSignificant(target);
        } else if (verb == u"CREATE" || verb == u"ALTER" || verb == u"DROP") {
            m_result.kind = SqlStatementKind::Schema;
        }
        if (m_result.kind == SqlStatementKind::Insert ||
            m_result.kind == SqlStatementKind::Update ||
            m_result.kind == SqlStatementKind::Delete) {
            // A qualified name counts by its last part.
            while (isSymbol(nextSignificant(target), u"."))
                target = nextSignificant(nextSignificant(target));
            m_result.targetTable = nameAt(target);
        }
        m_result.hasSeveralStatements = hasSecondStatement();
    }

    bool hasSecondStatement() const
    {
        // Only a top-level ';' followed by a significant token other than ';' counts, so "a;"
        // "a;;" and "a; -- note" are one statement.
        for (int i = 0; i < count(); ++i) {
            if (isSymbol(i, u";") && m_scope[i] < 0 && nextSignificant(i) >= 0 &&
                !isSymbol(nextSignificant(i), u";"))
                return true;
        }
        return false;
    }

    std::vector<Token> m_tokens;
    SqlDialect m_dialect;
    // Only a reference is held, so the catalog must outlive the Translation.
    const IdentifierCatalog& m_catalog;
    // Index of the matching parenthesis, -1 for unmatched parentheses and other tokens.
    std::vector<int> m_match;
    // Index of the innermost enclosing '(', -1 at the top level.
    std::vector<int> m_scope;
    std::vector<bool> m_skip;
    // Text written instead of a Word's own translation; only Word tokens read it.
    std::vector<std::optional<QString>> m_replacement;
    /// Text that follows a token's own.
    std::vector<QString> m_after;
    std::vector<std::vector<Insertion>> m_insertions;
    // 0-based order of each '?', unused for other tokens.
    std::vector<int> m_ordinal;
    QString m_text;
    TranslatedSql m_result;
};

// The free version of Translation::isSignificant, for code that holds bare tokens.
bool isSignificantToken(const Token& token)
{
    return token.kind != TokenKind::Space && token.kind != TokenKind::Comment;
}

/// A column definition of a CREATE TABLE statement, tokens [first, end), redefined.
class ColumnRedefinition
{
public:
    // Holds references to the tokens and the change, so it lives only while withColumnChanged
    // builds its result. first is the column name and end is the element's closing comma or ')'.
    ColumnRedefinition(const std::vector<Token>& tokens, int first, int end,
                       const ColumnChange& change)
        : m_tokens(tokens)
        , m_end(end)
        , m_change(change)
        , m_name(first)
    {}

    // NULL and NOT NULL are dropped, but the NULL after DEFAULT stays, and COLLATE with its value
    // is dropped when the change brings a collation; blanks after a dropped part go too. With type
    // varchar(20) and notNull, "name text NULL DEFAULT ''" becomes "name varchar(20) DEFAULT ''
    // NOT NULL".
    QString text() const
    {
        QString result = m_tokens[m_name].text.toString() + u' ' + newType();
        int i = typeEnd();
        bool afterDefault = false;
        while (i < m_end) {
            const QString upper = m_tokens[i].text.toString().toUpper();
            const bool word = m_tokens[i].kind == TokenKind::Word;
            int skipTo = -1;
            if (word && upper == u"NOT" && isWordAt(next(i), u"NULL"))
                skipTo = next(i) + 1;
            else if (word && upper == u"NULL" && !afterDefault)
                skipTo = i + 1;
            else if (word && upper == u"COLLATE" && !m_change.collation.isEmpty())
                skipTo = std::min(next(i) + 1, m_end);
            if (skipTo >= 0) {
                for (i = skipTo; i < m_end && m_tokens[i].kind == TokenKind::Space;)
                    ++i;
                continue;
            }
            if (isSignificantToken(m_tokens[i]))
                afterDefault = word && upper == u"DEFAULT";
            result += m_tokens[i].text;
            ++i;
        }
        result = result.trimmed();
        if (!m_change.collation.isEmpty())
            result += u" COLLATE "_s + m_change.collation;
        if (m_change.notNull)
            result += u" NOT NULL"_s;
        return result;
    }

private:
    /// An "integer PRIMARY KEY" is the table's rowid, which numbers new rows; another
    /// whole-number type keeps it so.
    QString newType() const
    {
        // oldType joins the old type's words in upper case without blanks, e.g. "INTEGER". The
        // PRIMARY word may appear anywhere in the element.
        QString oldType;
        bool primary = false;
        for (int i = m_name + 1; i < m_end; ++i) {
            if (i < typeEnd() && isSignificantToken(m_tokens[i]))
                oldType += m_tokens[i].text.toString().toUpper();
            primary = primary || isWordAt(i, u"PRIMARY");
        }
        if (primary && oldType == u"INTEGER" && isIntegerType(m_change.sqlServerType))
            return u"integer"_s;
        return m_change.type;
    }

    int next(int i) const
    {
        // m_end when no significant token remains, so callers compare with m_end rather than -1.
        for (int j = i + 1; j < m_end; ++j) {
            if (isSignificantToken(m_tokens[j]))
                return j;
        }
        return m_end;
    }

    bool isWordAt(int i, QStringView word) const
    {
        return i < m_end && m_tokens[i].kind == TokenKind::Word &&
               m_tokens[i].text.compare(word, Qt::CaseInsensitive) == 0;
    }

    /// Where the old type ends: after its words and parentheses, before the first
    /// constraint and the blank in front of it.
    int typeEnd() const
    {
        // Words continue the type unless they are in this set; a parenthesised run is taken whole
        // by counting depth, and an unmatched one runs to m_end. Blanks are stepped over but do
        // not move end, so the blank before the first constraint is left out.
        static const QSet<QString> constraintWords = {
            u"CONSTRAINT"_s, u"PRIMARY"_s, u"NOT"_s,        u"NULL"_s,      u"UNIQUE"_s, u"CHECK"_s,
            u"DEFAULT"_s,    u"COLLATE"_s, u"REFERENCES"_s, u"GENERATED"_s, u"AS"_s,
        };
        int end = m_name + 1;
        for (int i = m_name + 1; i < m_end; ++i) {
            const Token& token = m_tokens[i];
            if (token.kind == TokenKind::Word &&
                !constraintWords.contains(token.text.toString().toUpper())) {
                end = i + 1;
            } else if (token.kind == TokenKind::Symbol && token.text == u"(") {
                int depth = 0;
                for (; i < m_end; ++i) {
                    if (m_tokens[i].kind != TokenKind::Symbol)
                        continue;
                    if (m_tokens[i].text == u"(")
                        ++depth;
                    else if (m_tokens[i].text == u")" && --depth == 0)
                        break;
                }
                end = std::min(i + 1, m_end);
            } else if (isSignificantToken(token)) {
                break;
            }
        }
        return end;
    }

    const std::vector<Token>& m_tokens;
    int m_end;
    const ColumnChange& m_change;
    int m_name;
};

QString nameOf(const Token& token)
{
    // Quoted names come back unquoted; a token that is neither a name nor a word gives an empty
    // string.
    if (token.kind == TokenKind::QuotedName)
        return unquote(token.text);
    return token.kind == TokenKind::Word ? token.text.toString() : QString();
}

} // namespace

QStringList SqlTranslator::statements(const QString& script)
{
    // Splits at ';' outside parentheses, and the semicolons are dropped. Strings and comments are
    // whole tokens, so a ';' inside one never splits. A stray ')' makes depth negative, which
    // still allows a split. "a; (b;c); ;" gives "a" and " (b;c)", blank pieces dropped and leading
    // blanks kept.
    const std::vector<Token> tokens = Tokenizer(script).run();
    QStringList result;
    QString current;
    int depth = 0;
    for (const Token& token : tokens) {
        if (token.kind == TokenKind::Symbol && token.text == u"(")
            ++depth;
        else if (token.kind == TokenKind::Symbol && token.text == u")")
            --depth;
        if (token.kind == TokenKind::Symbol && token.text == u";" && depth <= 0) {
            if (!current.trimmed().isEmpty())
                result << current;
            current.clear();
            continue;
        }
        current += token.text;
    }
    if (!current.trimmed().isEmpty())
        result << current;
    return result;
}

std::optional<QString> SqlTranslator::withColumnChanged(const QString& createTable,
                                                        const ColumnChange& change)
{
    const std::vector<Token> tokens = Tokenizer(createTable).run();
    const int count = int(tokens.size());
    // The first '(' opens the column list. Without one, the loop never runs and nothing is
    // returned.
    int open = 0;
    while (open < count && !(tokens[open].kind == TokenKind::Symbol && tokens[open].text == u"("))
        ++open;
    int depth = 0;
    int elementStart = open + 1;
    for (int i = open; i < count; ++i) {
        const bool symbol = tokens[i].kind == TokenKind::Symbol;
        // The opening '(' only raises depth to 1; commas at depth 1 and the list's closing ')' end
        // an element.
        if (symbol && tokens[i].text == u"(" && ++depth == 1)
            continue;
        const bool closes = symbol && tokens[i].text == u")" && --depth == 0;
        if (!closes && !(symbol && tokens[i].text == u"," && depth == 1))
            continue;
        int first = elementStart;
        while (first < i && !isSignificantToken(tokens[first]))
            ++first;
        // Names compare without case and quoted names are unquoted first. An element opening with
        // a constraint word is a table constraint, never the column.
        if (first < i && nameOf(tokens[first]).compare(change.column, Qt::CaseInsensitive) == 0 &&
            !isConstraintWord(tokens[first].text.toString().toUpper())) {
            QString result;
            for (int j = 0; j < first; ++j)
                result += tokens[j].text;
            result += ColumnRedefinition(tokens, first, i, change).text();
            // Everything from the element's comma or ')' on is copied unchanged.
            for (int j = i; j < count; ++j)
                result += tokens[j].text;
            return result;
        }
        if (closes)
            break;
        elementStart = i + 1;
    }
    // No column of that name in the list.
    return std::nullopt;
}

TranslatedSql SqlTranslator::translate(const QString& sql, SqlDialect dialect,
                                       const IdentifierCatalog& catalog)
{
    // A fresh Translation per call, so no state carries over between statements.
    return Translation(sql, dialect, catalog).run();
}

} // namespace kv
