# One tiling request (refresh, computation, queueing) on the simulated
# window server and on a real X server with a window manager.
add_executable(bench_tiler ${CMAKE_CURRENT_LIST_DIR}/bench_tiler.cpp)
target_link_libraries(bench_tiler PRIVATE vormix_tiler test_doubles platform_mainqueue benchmark::benchmark)
target_compile_definitions(bench_tiler PRIVATE TILER_X11_CLIENT="$<TARGET_FILE:tiler_x11_client>")
add_dependencies(bench_tiler tiler_x11_client)
pkg_check_modules(XCB_BENCH REQUIRED IMPORTED_TARGET xcb xcb-ewmh)
target_link_libraries(bench_tiler PRIVATE PkgConfig::XCB_BENCH)
