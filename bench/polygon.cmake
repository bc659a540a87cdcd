# The polygon kernel beside Mesa's llvmpipe through OSMesa (one thread), when OSMesa is installed.
# Run: LP_NUM_THREADS=1 build/bench/bench/bench_polygon (see bench/results/polygon.md).
find_package(PkgConfig REQUIRED)
pkg_check_modules(QVB_OSMESA IMPORTED_TARGET osmesa)
qv_benchmark(bench_polygon polygon_bench.cpp)
if(QVB_OSMESA_FOUND)
  target_link_libraries(bench_polygon PRIVATE PkgConfig::QVB_OSMESA)
  target_compile_definitions(bench_polygon PRIVATE QV_BENCH_OSMESA=1)
else()
  message(STATUS "bench_polygon: OSMesa not found, measuring the polygon kernel alone")
endif()
