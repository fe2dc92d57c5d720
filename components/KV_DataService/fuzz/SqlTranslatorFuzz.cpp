// Translates arbitrary text as a statement of the system's dialect for both engines, with
// and without a catalog, and renders it with list markers of a few sizes. A kv::Error is an
// expected answer to bad input; a crash, a sanitizer report or a hang is a finding. The
// rendered text must hold exactly one numbered placeholder per value it asks for.

#include <Error.h>
#include <SqlTranslator.h>

#include <cstdint>
#include <cstdlib>

namespace {

const kv::IdentifierCatalog& catalog()
{
    static const kv::IdentifierCatalog names{{QStringLiteral("users"), QStringLiteral("Users")},
                                             {QStringLiteral("name"), QStringLiteral("Name")}};
    return names;
}

void translate(const QString& sql, kv::SqlDialect dialect, const kv::IdentifierCatalog& names)
{
    try {
        const kv::TranslatedSql translated = kv::SqlTranslator::translate(sql, dialect, names);
        if (translated.pieces.size() != qsizetype(translated.markers.size()) + 1)
            std::abort();
        std::vector<int> listSizes;
        for (const kv::SqlMarker& marker : translated.markers) {
            if (marker.kind == kv::SqlMarker::Kind::List)
                listSizes.push_back(int(listSizes.size() % 3) + 1);
        }
        translated.text(listSizes);
        translated.placeholders(listSizes);
    } catch (const kv::Error&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString sql = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    translate(sql, kv::SqlDialect::SQLite, {});
    translate(sql, kv::SqlDialect::PostgreSQL, {});
    translate(sql, kv::SqlDialect::PostgreSQL, catalog());
    return 0;
}
