# Sound decoder harnesses: the WAVE parser (both WAVE openers), the MPEG frame walk and the Ogg
# Vorbis glue, each opened alone and then decoded whole, read in pieces and sought. Codec calls go
# to the test codec fake (tests/sound/sound_fakes.cpp). The sound sources are compiled into each
# harness so that libFuzzer sees their coverage. Seeds: sound_fuzz_seeds <wave> <mpeg> <ogg> [data]
set(QV_FUZZ_SOUND_SOURCES
  ../sound/sound_decoder.cpp ../sound/wave_decoder.cpp ../sound/mpeg_audio.cpp ../sound/ogg_vorbis.cpp
  ../image/image_stream.cpp ../file/stream.cpp ../tests/sound/sound_fakes.cpp)
foreach(kind wave mpeg ogg)
  qv_fuzzer(fuzz_sound_${kind} sound_decoder_fuzz.cpp ${QV_FUZZ_SOUND_SOURCES})
  target_include_directories(fuzz_sound_${kind} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../tests/sound)
endforeach()
target_compile_definitions(fuzz_sound_wave PRIVATE QV_FUZZ_SOUND_WAVE=1)
target_compile_definitions(fuzz_sound_mpeg PRIVATE QV_FUZZ_SOUND_MPEG=1)
target_compile_definitions(fuzz_sound_ogg PRIVATE QV_FUZZ_SOUND_OGG=1)
add_executable(sound_fuzz_seeds sound_fuzz_seeds.cpp ../tests/sound/sound_test_files.cpp)
target_include_directories(sound_fuzz_seeds PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../tests/sound)
target_link_libraries(sound_fuzz_seeds PRIVATE qv)
qv_warnings(sound_fuzz_seeds)

# Stream sounds on the fake device with a simulated play cursor (tests/sound/stream_sim.h): formats
# of 8 to 32 bits and byte rates that are not whole blocks, data lengths (pieces of a few bytes,
# stray tails and cut-off chunks too), pieces through the codec fake, ring sizes, streams sharing a
# ring, starts in every play type, halts, reloads, pump passes and cursor moves between them, and
# codec conversions that fail during seeks, checked byte by byte against the simulation's own count
# of what was heard (the silence after a one-shot's end too), for the play time and for the stop
# after a one-shot stream's end. The stream and handle sources are compiled in for coverage. Inputs
# it found faults with are kept in stream_sound_found/ (run one: fuzz_stream_sound FILE); those from
# before the script took formats, byte rates, loaders, coded pieces and peeks, and those from before
# it took codec faults (all but codec_seek_failing_on_a_resume, coded_loop_restart_whose_seek_fails_
# once and _twice, heard_past_its_end_ring_taken_resumed_unmoved_pass, stall_past_the_end_of_8_bit_
# data and halted_after_heard_past_its_end_passes_then_resumed), are kept as corpus entries in the
# script of their time.
# Seeds: stream_sound_fuzz_seeds <corpus dir>
qv_fuzzer(fuzz_stream_sound stream_sound_fuzz.cpp ../sound/stream_sound.cpp ../sound/sound_handle.cpp
          ../tests/sound/stream_sim.cpp ../tests/sound/sound_fakes.cpp ../tests/sound/sound_test_files.cpp)
target_include_directories(fuzz_stream_sound PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../tests/sound)
# The simulation compares every byte heard: tracing those comparisons would cost most of each run
# and guide the fuzzer by the test data, not by the code under test.
set_source_files_properties(../tests/sound/stream_sim.cpp PROPERTIES COMPILE_OPTIONS -fno-sanitize-coverage=trace-cmp)
add_executable(stream_sound_fuzz_seeds stream_sound_fuzz_seeds.cpp)
qv_warnings(stream_sound_fuzz_seeds)
