# Text input and the key-input editor: random Shift-JIS typing, edit keys, IME results and pastes
# into the ring and the editor, checked step by step against the model of tests/input/text_model.cpp.
# The input sources and the fake platform are compiled into the harness so that libFuzzer sees their
# coverage. Seeds: input_fuzz_seeds <corpus dir>
set(QV_FUZZ_TEXT_MODEL ../tests/input/text_model.cpp ../tests/input/input_fakes.cpp)
qv_fuzzer(fuzz_text_input input_fuzz.cpp ../input/charinput.cpp ../input/keyinput.cpp ${QV_FUZZ_TEXT_MODEL})
add_executable(input_fuzz_seeds input_fuzz_seeds.cpp ${QV_FUZZ_TEXT_MODEL})
target_link_libraries(input_fuzz_seeds PRIVATE qv)
qv_warnings(input_fuzz_seeds)
foreach(t fuzz_text_input input_fuzz_seeds)
  target_include_directories(${t} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../tests/input)
endforeach()
