# One tiling request (refresh, computation, queueing) on the simulated
# window server and on a real X server with a window manager.
if(TARGET vormix_tiler AND TARGET platform_ax_sim AND TARGET platform_mainqueue)
  add_executable(bench_tiler ${CMAKE_CURRENT_LIST_DIR}/bench_tiler.cpp)
  target_link_libraries(bench_tiler PRIVATE vormix_tiler platform_ax_sim platform_mainqueue benchmark::benchmark)
  if(TARGET tiler_x11_client)
    target_compile_definitions(bench_tiler PRIVATE TILER_X11_CLIENT="$<TARGET_FILE:tiler_x11_client>")
    add_dependencies(bench_tiler tiler_x11_client)
  endif()
endif()
