# libFuzzer targets under KV_FUZZ; configure a separate build with
#   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DKV_FUZZ=ON
#       -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCH=OFF
# and run e.g.  build-fuzz/bin/kv_metadata_fuzz -max_total_time=120 KV_SystemData/fuzz/corpus
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KV_FUZZ needs clang (CC=clang CXX=clang++)")
endif()

set(KV_FUZZ_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=undefined
                       -fno-omit-frame-pointer)

# kv_add_fuzzer(NAME SOURCES... LIBS ... INSTRUMENT ...): a fuzz target linking LIBS; the
# libraries named by INSTRUMENT get coverage instrumentation (only the target itself links
# libFuzzer's main).
function(kv_add_fuzzer name)
    cmake_parse_arguments(F "" "" "SOURCES;LIBS;INSTRUMENT" ${ARGN})
    foreach(target ${F_INSTRUMENT})
        target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link ${KV_FUZZ_SANITIZERS})
        target_link_options(${target} PRIVATE ${KV_FUZZ_SANITIZERS})
    endforeach()
    add_executable(${name} ${F_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer ${KV_FUZZ_SANITIZERS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer ${KV_FUZZ_SANITIZERS})
    target_link_libraries(${name} PRIVATE ${F_LIBS})
endfunction()
