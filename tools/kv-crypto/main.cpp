// kv-crypto: signs, verifies and describes through the signing component's exported
// functions, for administrators and scripts. Documents come from a file or standard input.

#include <KV_CryptoManager.h>
#include <KvVersion.h>
#include <Windows1251.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <optional>

namespace {

// A component result that withBuffers takes to mean the output buffers were too small, so it
// retries with larger ones.
constexpr int OutOfMemory = int(0x8007000E);
// Buffers start at 64 KiB and double with each attempt. At 256 MiB (the thirteenth attempt) the
// result is returned whatever it is.
constexpr int FirstBufferSize = 64 * 1024;
constexpr int LargestBufferSize = 256 * 1024 * 1024;
// Room for the component's error text. It stays this size on every attempt.
constexpr int ErrorBufferSize = 4096;

const char* const Help = R"(Usage: kv-crypto COMMAND [OPTIONS] [FILE]

Commands:
  sign      Sign the document in FILE (or standard input); writes the signed message.
  verify    Check the signed message in FILE (or standard input); writes the document.
  certinfo  Describe the certificate (Base64 or PEM) in FILE (or standard input).
  search    Find a certificate in a store and describe it.

Certificate selection (sign, search):
  --serial SN       the certificate with this serial number (as certinfo shows it)
  --oid OID         otherwise: the purpose (extended key usage) it must have ...
  --subject DN      ... and the subject's CN, O, T and OU, e.g. "CN=Ivanov, O=Firm"
  --store user|machine   the store to search (default: machine)

Options:
  --encoding NAME   sign: the document's encoding: utf-8 (the default), utf-16le,
                    utf-16be or windows-1251; a byte-order mark at the start of the
                    file names UTF-8, UTF-16LE or UTF-16BE by itself
  --der             sign: write the message as DER bytes instead of Base64
  --show WHAT       verify: what to write: document (default), time, certificate
  -o, --output FILE write to FILE instead of standard output
  -h, --help        show this text
  --version         show the version

Texts pass through the Windows-1251 code page of the component's plain functions.
sign reads the whole document and refuses one that is not valid in its encoding, holds
a zero character or has characters outside Windows-1251, rather than sign other text;
in a subject filter such characters become "?" (a warning says so). Exit status:
0 success, 1 the operation failed (the component's error text on standard error),
2 bad usage.
)";

// The parsed command line. An option given twice keeps its last value.
struct Options
{
    QString command;
    QString file;
    QString output;
    QString serial;
    QString oid;
    QString subject;
    // parse accepts any text here. verify rejects everything but document, time and certificate.
    QString show = QStringLiteral("document");
    // Empty means: go by the byte-order mark, else UTF-8.
    QString encoding;
    // 1 is the machine store and 0 the user store, as parse maps --store.
    int store = 1;
    bool der = false;
};

// Prints the message with a pointer to --help and returns exit status 2, which main returns
// unchanged.
int usageError(const QString& text)
{
    std::fprintf(stderr, "kv-crypto: %s\nTry 'kv-crypto --help'.\n", qPrintable(text));
    return 2;
}

// Walks the arguments once. Options may come anywhere, the first plain argument is the command and
// the second the file, and a lone "-" counts as plain. On the first problem it returns nothing,
// with the message left in problem.
std::optional<Options> parse(const QStringList& args, QString& problem)
{
    Options options;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        // Takes the next argument as the option's value and skips past it. At the end of the list
        // it records the problem and yields an empty string, which the check after the branches
        // turns into failure.
        auto value = [&]() -> QString {
            if (i + 1 >= args.size()) {
                problem = QStringLiteral("%1 needs a value").arg(arg);
                return {};
            }
            return args.at(++i);
        };
        if (arg == QLatin1String("--serial"))
            options.serial = value();
        else if (arg == QLatin1String("--oid"))
            options.oid = value();
        else if (arg == QLatin1String("--subject"))
            options.subject = value();
        else if (arg == QLatin1String("--show"))
            options.show = value();
        else if (arg == QLatin1String("--encoding")) {
            // Lower-cased, so UTF-8 and utf-8 are alike. The isEmpty test keeps a missing-value
            // message from being overwritten.
            options.encoding = value().toLower();
            static const QStringList known{"utf-8", "utf-16le", "utf-16be", "windows-1251"};
            if (!known.contains(options.encoding) && problem.isEmpty())
                problem = QStringLiteral("--encoding is utf-8, utf-16le, utf-16be or windows-1251");
        } else if (arg == QLatin1String("-o") || arg == QLatin1String("--output"))
            options.output = value();
        else if (arg == QLatin1String("--der"))
            options.der = true;
        else if (arg == QLatin1String("--store")) {
            const QString store = value();
            if (store != QLatin1String("user") && store != QLatin1String("machine") &&
                problem.isEmpty())
                problem = QStringLiteral("--store is user or machine");
            // Anything but user maps to the machine store. A bad name has already set problem, so
            // the parse fails before this value is used.
            options.store = store == QLatin1String("user") ? 0 : 1;
        } else if (arg.startsWith(QLatin1Char('-')) && arg != QLatin1String("-"))
            problem = QStringLiteral("unknown option %1").arg(arg);
        else if (options.command.isEmpty())
            options.command = arg;
        else if (options.file.isEmpty())
            options.file = arg;
        else
            problem = QStringLiteral("unexpected argument %1").arg(arg);
        if (!problem.isEmpty())
            return std::nullopt;
    }
    return options;
}

// Reads the whole input, where an empty path or "-" means standard input. On failure it prints the
// path and returns nothing.
std::optional<QByteArray> readInput(const QString& path)
{
    QFile file;
    const bool opened = path.isEmpty() || path == QLatin1String("-")
                            ? file.open(stdin, QIODevice::ReadOnly)
                            : (file.setFileName(path), file.open(QIODevice::ReadOnly));
    if (!opened) {
        std::fprintf(stderr, "kv-crypto: cannot read %s\n", qPrintable(path));
        return std::nullopt;
    }
    return file.readAll();
}

// Only an empty path means standard output. A short write fails just like a failed open.
bool writeOutput(const QString& path, const QByteArray& bytes)
{
    QFile file;
    const bool opened = path.isEmpty() ? file.open(stdout, QIODevice::WriteOnly)
                                       : (file.setFileName(path), file.open(QIODevice::WriteOnly));
    if (!opened || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "kv-crypto: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

/// The code-page text of UTF-8 input; warns when characters are lost on the way.
QByteArray toCodePage(const QByteArray& utf8, const char* what)
{
    // Invalid UTF-8 becomes U+FFFD, which has no Windows-1251 form and so triggers the warning
    // below.
    QString text = QString::fromUtf8(utf8);
    // Editors may start a UTF-8 file with a byte-order mark; it is no part of the text.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const QByteArray converted = kv::toWindows1251(text);
    // Round-trip test: a character the code page lacks comes back as something else, so the two
    // texts differ.
    if (kv::fromWindows1251(converted) != text)
        std::fprintf(stderr,
                     "kv-crypto: warning: the %s has characters outside Windows-1251; "
                     "they become \"?\"\n",
                     what);
    return converted;
}

// One Unicode encoding a document may come in: its name as --encoding takes it, its byte-order
// mark and the Qt decoder for it.
struct Encoding
{
    const char* name;
    QByteArray byteOrderMark;
    QStringConverter::Encoding converter;
};

/// Encodings a document may come in; the code page has no byte-order mark.
const Encoding Encodings[] = {
    {"utf-8", QByteArray("\xEF\xBB\xBF"), QStringConverter::Utf8},
    {"utf-16le", QByteArray("\xFF\xFE"), QStringConverter::Utf16LE},
    {"utf-16be", QByteArray("\xFE\xFF"), QStringConverter::Utf16BE},
};

int refuse(const char* reason)
{
    std::fprintf(stderr, "kv-crypto: %s\n", reason);
    return 1;
}

/// The document's text: decoded whole in the named encoding or the one its byte-order
/// mark names (UTF-8 when neither), or nothing with the reason on standard error.
std::optional<QString> documentText(const QByteArray& bytes, const QString& named)
{
    // The three marks start with different bytes (EF, FF, FE), so at most one matches.
    const Encoding* marked = nullptr;
    for (const Encoding& e : Encodings) {
        if (bytes.startsWith(e.byteOrderMark))
            marked = &e;
    }
    // Windows-1251 is not in the table. It is decoded with the component's own mapping and gets no
    // validity check, so only a mark can make it fail.
    if (named == QLatin1String("windows-1251")) {
        if (marked) {
            refuse("the document starts with a byte-order mark, which Windows-1251 text "
                   "does not have");
            return std::nullopt;
        }
        return kv::fromWindows1251(bytes);
    }
    // With no --encoding the mark decides. With one, any mark must agree: --encoding utf-16le on a
    // file starting EF BB BF is refused, while --encoding utf-8 accepts it and drops the mark.
    const Encoding* chosen = marked;
    if (!named.isEmpty()) {
        chosen = nullptr;
        for (const Encoding& e : Encodings) {
            if (named == QLatin1String(e.name))
                chosen = &e;
        }
        if (marked && marked != chosen) {
            refuse("the document's byte-order mark names another encoding than --encoding");
            return std::nullopt;
        }
    }
    // Neither a mark nor a name: the document is read as UTF-8.
    if (!chosen)
        chosen = &Encodings[0];
    // The mark is dropped before decoding, so it never becomes part of the text.
    const QByteArray body = marked ? bytes.mid(marked->byteOrderMark.size()) : bytes;
    // Stateless, so a sequence cut off at the end is not held back for more input but counts as
    // invalid.
    QStringDecoder decoder(chosen->converter, QStringDecoder::Flag::Stateless);
    QString text = decoder(body);
    if (decoder.hasError()) {
        std::fprintf(stderr,
                     "kv-crypto: the document is not valid %s; name its encoding with "
                     "--encoding\n",
                     chosen->name);
        return std::nullopt;
    }
    return text;
}

/// The code-page bytes the component signs, or nothing when the text cannot pass
/// through the code page unchanged.
std::optional<QByteArray> documentBytes(const QString& text)
{
    // The component gets the document through constData with no length, so a zero would end it
    // early. ASCII text in UTF-16 without a mark, read as UTF-8, yields such zeros: "A" is 41 00.
    if (text.contains(QChar(0))) {
        refuse("the document holds a zero character, which the component's plain functions "
               "cannot carry (a UTF-16 file without byte-order mark needs --encoding)");
        return std::nullopt;
    }
    // Same round-trip test as toCodePage, but the document is refused instead of signed with "?"
    // in it.
    const QByteArray converted = kv::toWindows1251(text);
    if (kv::fromWindows1251(converted) != text) {
        refuse("the document has characters outside Windows-1251, which the component's "
               "plain functions cannot carry");
        return std::nullopt;
    }
    return converted;
}

QByteArray toUtf8(const QByteArray& codePage)
{
    return kv::fromWindows1251(codePage).toUtf8();
}

/// Calls a function with output buffers of a size, growing them while they are too small.
/// Returns the result and the error text.
int withBuffers(int outputs, const std::function<int(std::vector<QByteArray>&, QByteArray&)>& call,
                std::vector<QByteArray>& buffers)
{
    // Each attempt gets fresh zero-filled output buffers and a cleared error buffer, so text from
    // a failed attempt cannot carry into the next.
    QByteArray error(ErrorBufferSize, '\0');
    for (int size = FirstBufferSize;; size *= 2) {
        buffers.assign(size_t(outputs), QByteArray(size, '\0'));
        error.fill('\0');
        const int result = call(buffers, error);
        // Any result but the too-small one ends the loop, and so does reaching the largest size. A
        // nonzero result prints the error text up to its first zero, converted from the code page.
        if (result != OutOfMemory || size >= LargestBufferSize) {
            if (result != 0)
                std::fprintf(stderr, "%s\n", toUtf8(QByteArray(error.constData())).constData());
            return result;
        }
    }
}

// The text the component wrote: a QByteArray built from a char pointer stops at the first zero,
// which drops the zero-filled rest of the buffer.
QByteArray text(const QByteArray& buffer)
{
    return QByteArray(buffer.constData());
}

/// The length of a DER message from its header; the bytes themselves may hold zeros.
qsizetype derLength(const QByteArray& bytes)
{
    // Returns 0 unless there are two bytes and the first is 0x30.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    if (bytes.size() < 2 || p[0] != 0x30)
        return 0;
    // A second byte below 0x80 is the length itself: 30 05 followed by five bytes gives 7.
    if (p[1] < 0x80)
        return 2 + p[1];
    // Long form: 30 82 01 F4 gives count 2 and length 0x01F4 = 500, so 2 + 2 + 500 = 504. Length
    // bytes past the buffer's end are skipped, and the result never exceeds the buffer size.
    const int count = p[1] & 0x7F;
    qsizetype length = 0;
    for (int i = 0; i < count && 2 + i < bytes.size(); ++i)
        length = length * 256 + p[2 + i];
    return std::min<qsizetype>(2 + count + length, bytes.size());
}

// The document is read, decoded and checked before the component is called, so a bad document
// fails without any certificate lookup.
int sign(const Options& options)
{
    const auto input = readInput(options.file);
    if (!input)
        return 1;
    const auto decoded = documentText(*input, options.encoding);
    if (!decoded)
        return 1;
    const auto bytes = documentBytes(*decoded);
    if (!bytes)
        return 1;
    const QByteArray& document = *bytes;
    // Serial and OID pass as Latin-1. Only the subject goes through the code page: it may lose
    // characters with a warning, where the document would be refused.
    const QByteArray serial = options.serial.toLatin1();
    const QByteArray oid = options.oid.toLatin1();
    const QByteArray subject = toCodePage(options.subject.toUtf8(), "subject");
    std::vector<QByteArray> out;
    const int result = withBuffers(
        1,
        [&](std::vector<QByteArray>& buffers, QByteArray& error) {
            return DPPutSignature(document.constData(), serial.constData(), oid.constData(),
                                  subject.constData(), options.store, options.der ? 1 : 0,
                                  buffers[0].data(), int(buffers[0].size()), error.data(),
                                  int(error.size()));
        },
        out);
    if (result != 0)
        return 1;
    // DER output can hold zeros, so its length comes from its header. Base64 output is text that
    // ends at the first zero.
    const QByteArray message = options.der ? out[0].left(derLength(out[0])) : text(out[0]);
    return writeOutput(options.output, message) ? 0 : 1;
}

int verify(const Options& options)
{
    // The position in this list is the choice's code: 0 document, 1 time, 2 certificate.
    static const QStringList shows{"document", "time", "certificate"};
    const int show = int(shows.indexOf(options.show));
    if (show < 0)
        return usageError(QStringLiteral("--show is document, time or certificate"));
    const auto input = readInput(options.file);
    if (!input)
        return 1;
    // Input whose first byte is 0x30 is taken as DER and turned into Base64, because the component
    // takes the message as text. Anything else is passed as it is.
    const QByteArray message = input->startsWith('\x30') ? input->toBase64() : *input;
    std::vector<QByteArray> out;
    const int result = withBuffers(
        3,
        [&](std::vector<QByteArray>& b, QByteArray& error) {
            return DPCheckSignature(message.constData(), show == 0 ? 1 : 0, 0, "", 0, b[0].data(),
                                    int(b[0].size()), b[1].data(), int(b[1].size()), b[2].data(),
                                    int(b[2].size()), error.data(), int(error.size()));
        },
        out);
    if (result != 0)
        return 1;
    // The buffers hold time, certificate and document in that order, so the choice is mapped back.
    // Only the time gets a trailing newline.
    const QByteArray chosen = show == 0 ? out[2] : show == 1 ? out[0] : out[1];
    QByteArray written = toUtf8(text(chosen));
    if (show == 1)
        written += '\n';
    return writeOutput(options.output, written) ? 0 : 1;
}

// Mode 0 (certinfo) describes the certificate read from the input. Mode 1 (search) leaves it
// empty, and the component finds one by serial, OID, subject and store.
int describe(const Options& options, int mode)
{
    QByteArray certificate;
    if (mode == 0) {
        const auto input = readInput(options.file);
        if (!input)
            return 1;
        certificate = input->startsWith('\x30') ? input->toBase64() : *input;
    }
    const QByteArray serial = options.serial.toLatin1();
    const QByteArray oid = options.oid.toLatin1();
    const QByteArray subject = toCodePage(options.subject.toUtf8(), "subject");
    std::vector<QByteArray> out;
    const int result = withBuffers(
        2,
        [&](std::vector<QByteArray>& b, QByteArray& error) {
            return DPSearchCertificate(mode, certificate.constData(), serial.constData(),
                                       oid.constData(), subject.constData(), options.store,
                                       b[0].data(), int(b[0].size()), b[1].data(), int(b[1].size()),
                                       error.data(), int(error.size()));
        },
        out);
    if (result != 0)
        return 1;
    // The component returns two tab-separated lists of names and values. They are paired by
    // position, and entries beyond the shorter list are dropped. Only the values are converted
    // from the code page.
    const QList<QByteArray> keys = text(out[0]).split('\t');
    const QList<QByteArray> values = text(out[1]).split('\t');
    QByteArray lines;
    for (qsizetype i = 0; i < keys.size() && i < values.size(); ++i)
        lines += keys.at(i) + ": " + toUtf8(values.at(i)) + '\n';
    return writeOutput(options.output, lines) ? 0 : 1;
}

} // namespace

// No arguments prints the help to standard error with status 2. -h or --help anywhere prints it to
// standard output with status 0, even alongside other arguments. --version counts only when it
// stands alone.
int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (args.isEmpty() || args.contains(QStringLiteral("-h")) ||
        args.contains(QStringLiteral("--help"))) {
        std::fputs(Help, args.isEmpty() ? stderr : stdout);
        return args.isEmpty() ? 2 : 0;
    }
    if (args == QStringList{QStringLiteral("--version")}) {
        std::fputs("kv-crypto (KV framework) " KV_VERSION_STRING "\n", stdout);
        return 0;
    }
    QString problem;
    const auto options = parse(args, problem);
    if (!options)
        return usageError(problem);
    // A subject alone does not select a certificate: sign and search need a serial or an OID.
    const bool selects = !options->serial.isEmpty() || !options->oid.isEmpty();
    if (options->command == QLatin1String("sign"))
        return selects ? sign(*options)
                       : usageError(QStringLiteral("sign needs --serial or --oid"));
    if (options->command == QLatin1String("verify"))
        return verify(*options);
    if (options->command == QLatin1String("certinfo"))
        return describe(*options, 0);
    if (options->command == QLatin1String("search"))
        return selects ? describe(*options, 1)
                       : usageError(QStringLiteral("search needs --serial or --oid"));
    return usageError(QStringLiteral("unknown command %1").arg(options->command));
}
