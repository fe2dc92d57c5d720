# The edit panel opening an order whose customer is a filtered reference over 100,000
# customers, on the demo application and a fresh SQLite database.
add_executable(kv_bench_objectedit ${CMAKE_CURRENT_LIST_DIR}/ObjectEditBench.cpp)
target_link_libraries(kv_bench_objectedit PRIVATE kv::VisualControls kv::DataService
                                                  kv::DataObject kv::Demo benchmark::benchmark)
# The data object and the demo's business objects register themselves on loading.
target_link_options(kv_bench_objectedit PRIVATE "LINKER:--no-as-needed")
target_compile_definitions(kv_bench_objectedit PRIVATE
    KV_SYSTEM_XML="${CMAKE_SOURCE_DIR}/KV_SystemData/resources/System.xml"
    KV_DEMO_DIR="${CMAKE_SOURCE_DIR}/demo")
