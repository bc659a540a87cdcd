# The triangle kernel against SDL2's software renderer and pixman's triangle compositing.
# Run: build/bench/bench/bench_triangle (see bench/results/triangle.md).
find_package(PkgConfig REQUIRED)
pkg_check_modules(QVB_PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
pkg_check_modules(QVB_SDL2 REQUIRED IMPORTED_TARGET sdl2)
qv_benchmark(bench_triangle triangle_bench.cpp)
target_link_libraries(bench_triangle PRIVATE PkgConfig::QVB_PIXMAN PkgConfig::QVB_SDL2)
