# Archive read throughput beside plain file reads of the same data.
qv_benchmark(bench_file_archive file_archive_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/../tests/file/qva_writer.cpp)
target_include_directories(bench_file_archive PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../tests/file)
