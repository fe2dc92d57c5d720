// Fills arbitrary print-form templates with arbitrary rows. A field neither a column nor
// an extra value raises (kv::Error, an answer); a crash, a sanitizer report, a hang or a
// trap is a finding. A template without fields or row blocks comes back as it stands.
//
// Input: parts split at "\n====\n": the template, then the column names one a line, then
// one part per row with its values one a line ("\N" for Null).

#include <PrintFormTemplate.h>

#include <Error.h>

#include <QCoreApplication>

#include <cstdint>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

kv::PrintFormTemplate::Table table(const QStringList& parts)
{
    kv::PrintFormTemplate::Table table;
    if (parts.size() < 2)
        return table;
    table.columns = parts[1].split(QLatin1Char('\n'));
    for (qsizetype part = 2; part < parts.size(); ++part) {
        const QStringList values = parts[part].split(QLatin1Char('\n'));
        std::vector<std::optional<QString>> row;
        for (qsizetype col = 0; col < table.columns.size(); ++col) {
            if (col >= values.size() || values[col] == QLatin1String("\\N"))
                row.emplace_back(std::nullopt);
            else
                row.emplace_back(values[col]);
        }
        table.rows.push_back(std::move(row));
    }
    return table;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList parts = input.split(QStringLiteral("\n====\n"));
    const QString& html = parts[0];
    const QHash<QString, QString> extras{{QStringLiteral("Today"), QStringLiteral("13.12.2026")},
                                         {QStringLiteral("User"), QStringLiteral("<Ann & Co>")}};
    const QString missing = QStringLiteral("No such field: ");
    try {
        const QString filled = kv::PrintFormTemplate::Fill(html, table(parts), extras, missing);
        if (!html.contains(QLatin1String("{{")) && !html.contains(QLatin1String("<!--")))
            check(filled == html);
    } catch (const kv::Error& error) {
        check(error.description().startsWith(missing));
    }
    return 0;
}
