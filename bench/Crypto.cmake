# The signing component beside OpenSSL's CMS calls doing the same work.
if(TARGET KV_CryptoManager)
    find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
    add_executable(kv_bench_crypto ${CMAKE_CURRENT_LIST_DIR}/CryptoBench.cpp)
    target_link_libraries(kv_bench_crypto PRIVATE kv::CryptoManager OpenSSL::Crypto
                                                  benchmark::benchmark)
endif()
