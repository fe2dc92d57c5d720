# The metadata store on a large generated set, against a bare parse of the same files.
add_executable(kv_bench_metadata
    ${CMAKE_CURRENT_LIST_DIR}/MetaDataBench.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MetaDataSetGenerator.cpp)
target_link_libraries(kv_bench_metadata PRIVATE kv::SystemData benchmark::benchmark)
