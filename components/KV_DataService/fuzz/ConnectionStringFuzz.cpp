// Parses arbitrary text as a data source's connection string and reads everything the
// parsed form offers. A kv::Error is the expected answer to bad input. The redacted text
// of a string that carries a password must never show that password.

#include <ConnectionString.h>
#include <Error.h>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const kv::ConnectionString parsed = kv::ConnectionString::parse(text);
        parsed.isInMemory();
        parsed.carriesLogin();
        const QString redacted = parsed.redacted();
        const kv::ConnectionString other =
            parsed.withLogin(QStringLiteral("clerk"), QStringLiteral("s3cret-pass"));
        if (other.redacted().contains(QStringLiteral("s3cret-pass")))
            std::abort();
    } catch (const kv::Error&) {
    }
    return 0;
}
