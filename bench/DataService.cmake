# Data service against the engines' own C APIs, the same work side by side.
find_package(SQLite3 REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(KV_BENCH_LIBPQ REQUIRED IMPORTED_TARGET libpq)

add_executable(kv_bench_dataservice ${CMAKE_CURRENT_LIST_DIR}/DataServiceBench.cpp
                                    ${CMAKE_SOURCE_DIR}/testing/PostgresServer.cpp)
target_include_directories(kv_bench_dataservice PRIVATE ${CMAKE_SOURCE_DIR}/testing)
target_link_libraries(kv_bench_dataservice PRIVATE kv::DataService benchmark::benchmark
                                                   SQLite::SQLite3 PkgConfig::KV_BENCH_LIBPQ)
