qv_benchmark(bench_image image_bench.cpp ../tests/image/image_test_files.cpp)
target_include_directories(bench_image PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../tests/image)
target_link_libraries(bench_image PRIVATE qv_png qv_jpeg)
