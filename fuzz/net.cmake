# Network harnesses: frame reassembly over an arbitrarily chopped stream, frame sending into a
# socket that takes arbitrary amounts, and the HTTP response text handling (status line, header
# lines, Content-Length, the path encodings) on arbitrary responses.
set(QV_NET_DIR ${CMAKE_CURRENT_LIST_DIR}/../net)
qv_fuzzer(fuzz_frames frames_fuzz.cpp ${QV_NET_DIR}/frame.cpp ${QV_NET_DIR}/ringbuffer.cpp)
qv_fuzzer(fuzz_frame_send frame_send_fuzz.cpp ${QV_NET_DIR}/frame.cpp ${QV_NET_DIR}/ringbuffer.cpp)
qv_fuzzer(fuzz_http_response http_response_fuzz.cpp ${QV_NET_DIR}/http_text.cpp)
