# Fuzz targets. Each target's seed corpus sits beside its source in corpus/<target>/.
#
# With KV_FUZZ (clang) every target is a libFuzzer program; configure a separate build with
#   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DKV_FUZZ=ON
#       -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCH=OFF
# and run e.g.
#   build-fuzz/bin/kv_metadata_fuzz -max_total_time=120 KV_SystemData/fuzz/corpus/kv_metadata_fuzz
#
# With KV_BUILD_TESTS (any compiler) every target is also built into <target>_replay, a
# program that feeds each file of its corpus to the target once; CTest runs it as
# fuzz_replay.<target>, so an input that once found a fault keeps being checked.
if(KV_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "KV_FUZZ needs clang (CC=clang CXX=clang++)")
    endif()
    set(KV_FUZZ_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=undefined
                           -fno-omit-frame-pointer)
endif()

# kv_add_fuzzer(NAME SOURCES ... LIBS ... INSTRUMENT ... DEFINES ... INCLUDES ...): a fuzz
# target linking LIBS; the libraries named by INSTRUMENT get coverage instrumentation in a
# KV_FUZZ build (only the target itself links libFuzzer's main).
function(kv_add_fuzzer name)
    cmake_parse_arguments(F "" "" "SOURCES;LIBS;INSTRUMENT;DEFINES;INCLUDES" ${ARGN})
    set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
    if(NOT IS_DIRECTORY ${corpus})
        message(FATAL_ERROR "${name}: no seed corpus in ${corpus}")
    endif()
    set(programs)
    if(KV_FUZZ)
        foreach(target ${F_INSTRUMENT})
            target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link
                                                     ${KV_FUZZ_SANITIZERS})
            target_link_options(${target} PRIVATE ${KV_FUZZ_SANITIZERS})
        endforeach()
        add_executable(${name} ${F_SOURCES}
                               ${PROJECT_SOURCE_DIR}/testing/fuzz/FuzzSanitizerOptions.cpp)
        target_compile_options(${name} PRIVATE -fsanitize=fuzzer ${KV_FUZZ_SANITIZERS})
        target_link_options(${name} PRIVATE -fsanitize=fuzzer ${KV_FUZZ_SANITIZERS})
        list(APPEND programs ${name})
    endif()
    if(KV_BUILD_TESTS)
        add_executable(${name}_replay ${F_SOURCES}
                                      ${PROJECT_SOURCE_DIR}/testing/fuzz/FuzzReplayMain.cpp)
        if(KV_FUZZ)
            target_compile_options(${name}_replay PRIVATE ${KV_FUZZ_SANITIZERS})
            target_link_options(${name}_replay PRIVATE -fsanitize=fuzzer-no-link
                                                       ${KV_FUZZ_SANITIZERS})
        endif()
        add_test(NAME fuzz_replay.${name} COMMAND ${name}_replay ${corpus})
        set_tests_properties(fuzz_replay.${name} PROPERTIES
                             ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)
        list(APPEND programs ${name}_replay)
    endif()
    foreach(program ${programs})
        target_link_libraries(${program} PRIVATE ${F_LIBS})
        target_compile_definitions(${program} PRIVATE ${F_DEFINES})
        target_include_directories(${program} PRIVATE ${F_INCLUDES})
    endforeach()
endfunction()
