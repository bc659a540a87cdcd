# Software kernels against pixman and SDL2's software blitter, side by side in one run.
# Run and record: bench/softrender_report.py BUILD_DIR (see bench/results/softrender.md).
find_package(PkgConfig REQUIRED)
pkg_check_modules(QVB_PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
pkg_check_modules(QVB_SDL2 REQUIRED IMPORTED_TARGET sdl2)
qv_benchmark(bench_softrender softrender_bench.cpp)
target_link_libraries(bench_softrender PRIVATE PkgConfig::QVB_PIXMAN PkgConfig::QVB_SDL2)
# The same operations without Google Benchmark (also built by hand for the Windows build).
add_executable(bench_softrender_timing softrender_timing.cpp)
target_link_libraries(bench_softrender_timing PRIVATE qv)
qv_warnings(bench_softrender_timing)
