# Serving embedded assets: lookup, Brotli decompression and policy per request.
add_executable(bench_assets ${CMAKE_CURRENT_LIST_DIR}/bench_assets.cpp)
target_link_libraries(bench_assets PRIVATE platform_assets asset_embedder_core vormix_assets benchmark::benchmark)
target_compile_definitions(bench_assets PRIVATE PAGES_DIR="${CMAKE_SOURCE_DIR}/pages")
