// Parses arbitrary text as the program's command line and reads every argument back. A
// kv::Error (a repeated name) is an expected answer; a crash or sanitizer report is a finding.

#include <CollectionW.h>
#include <CommandLine.h>
#include <Error.h>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    kv::CommandLine::isEmbedding(text);
    try {
        const auto arguments = kv::CommandLine::parse(text);
        for (int i = 1; i <= arguments->Count(); ++i)
            arguments->Item(kv::Variant(i));
    } catch (const kv::Error&) {
    }
    return 0;
}
