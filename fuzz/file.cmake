# QVA archive reader and decoder harnesses. The file sources are compiled into the harnesses
# themselves so that libFuzzer sees their coverage. The seed tool writes small valid archives and
# packed blocks made by the test writer:  qva_fuzz_seeds <archive corpus dir> <decode corpus dir>
set(QV_FILE_DIR ${CMAKE_CURRENT_LIST_DIR}/../file)
set(QV_QVA_WRITER ${CMAKE_CURRENT_LIST_DIR}/../tests/file/qva_writer.cpp)
qv_fuzzer(fuzz_qva_decode qva_decode_fuzz.cpp ${QV_FILE_DIR}/qva_format.cpp ${QV_QVA_WRITER})
qv_fuzzer(fuzz_qva_archive qva_archive_fuzz.cpp
  ${QV_FILE_DIR}/qva_format.cpp ${QV_FILE_DIR}/qva_archive.cpp ${QV_FILE_DIR}/file_access.cpp
  ${QV_FILE_DIR}/stream.cpp ${QV_FILE_DIR}/raw_file_common.cpp ${QV_FILE_DIR}/raw_file_host.cpp)
add_executable(qva_fuzz_seeds qva_fuzz_seeds.cpp ${QV_QVA_WRITER})
target_link_libraries(qva_fuzz_seeds PRIVATE qv)
qv_warnings(qva_fuzz_seeds)
foreach(t fuzz_qva_decode qva_fuzz_seeds)
  target_include_directories(${t} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../tests/file)
endforeach()
