// Sanitizer defaults of every libFuzzer target; ASAN_OPTIONS and LSAN_OPTIONS still
// override them.
//
// AddressSanitizer keeps each distinct allocation and free stack for the life of the
// process. Its fast unwinder follows frame pointers, which Qt's own frames lack, so a
// stack deeper than the allocator's direct caller picks up stale words and is new on
// nearly every run: the store grew by about 1.7 KB per input of the SQL translator, 2 GB
// in a quarter of an hour. Two frames (the allocator and its caller) keep it bounded. To
// see whole allocation stacks for a finding, replay its input with
// ASAN_OPTIONS=malloc_context_size=30:fast_unwind_on_malloc=0.

extern "C" const char* __asan_default_options()
{
    return "malloc_context_size=2";
}

// Fontconfig keeps its font cache, built by the first widget, without a pointer LSan sees.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
