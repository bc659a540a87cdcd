# The 8-bit screen's palette file reader.
qv_fuzzer(fuzz_screen_palette screen_palette_fuzz.cpp)
# Sequences of graphics calls on the recording display and Direct3D fakes of the tests (every road
# and display format, graphs made, derived, loaded and released, draw targets, the draw front ends
# and the backends' depth lists, text, masks, capture, presentation, device losses with failing
# restores and restore callbacks, mode and window-mode changes). The seed tool writes short sessions,
# and sessions that reach the faults found so far (found_*; run one: fuzz_graphics_calls FILE):
#   graphics_calls_fuzz_seeds <corpus dir>
# graphics_calls_found/ keeps inputs in the call codes of their time, as corpus entries.
# The graphics and software-rendering sources are compiled into the harness so that libFuzzer sees
# their coverage (their Windows files left out, and the row loops built per instruction set, which
# need their own options). The fonts' fake GDI and the test pictures come from the tests.
set(QV_GRAPHICS_TESTS_DIR ${CMAKE_CURRENT_LIST_DIR}/../tests/graphics)
set(QV_TESTS_DIR ${CMAKE_CURRENT_LIST_DIR}/../tests)
file(GLOB QV_FUZZ_GRAPHICS_SOURCES ${CMAKE_CURRENT_LIST_DIR}/../graphics/*/*.cpp ${CMAKE_CURRENT_LIST_DIR}/../softrender/*.cpp)
list(FILTER QV_FUZZ_GRAPHICS_SOURCES EXCLUDE REGEX "(_win32|kernel_rows_[a-z0-9]+|kernel_isa)\\.cpp$")
qv_fuzzer(fuzz_graphics_calls graphics_calls_fuzz.cpp ${QV_GRAPHICS_TESTS_DIR}/graphics_fakes.cpp
          ${QV_GRAPHICS_TESTS_DIR}/graph_pictures.cpp ${QV_TESTS_DIR}/image/image_test_files.cpp
          ${QV_TESTS_DIR}/file/qva_writer.cpp ${QV_TESTS_DIR}/font/fake_gdi.cpp ${QV_FUZZ_GRAPHICS_SOURCES})
target_include_directories(fuzz_graphics_calls PRIVATE ${QV_GRAPHICS_TESTS_DIR} ${QV_TESTS_DIR}/font)
add_executable(graphics_calls_fuzz_seeds graphics_calls_fuzz_seeds.cpp)
qv_warnings(graphics_calls_fuzz_seeds)
