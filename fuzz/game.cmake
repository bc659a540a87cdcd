# The game's file readers: a dropped replay (its checks, then a whole playback on the rules engine)
# and "hiscore.his"; and frame pacing under random frame lengths, clock jumps and resets. The game sources are compiled into the harnesses so that libFuzzer sees their
# coverage. The seed tool writes generated replays and high-score tables:
#   game_fuzz_seeds <replay corpus dir> <hiscore corpus dir>
set(QV_GAME_DIR ${CMAKE_CURRENT_LIST_DIR}/../game)
set(QV_GAME_FILE_SOURCES ${QV_GAME_DIR}/records.cpp ${QV_GAME_DIR}/game_state.cpp ${QV_GAME_DIR}/file_replace_host.cpp)
qv_fuzzer(fuzz_replay replay_fuzz.cpp ${QV_GAME_FILE_SOURCES} ${QV_GAME_DIR}/rules.cpp)
qv_fuzzer(fuzz_hiscore hiscore_fuzz.cpp ${QV_GAME_FILE_SOURCES})
qv_fuzzer(fuzz_pacing pacing_fuzz.cpp ${QV_GAME_FILE_SOURCES} ${QV_GAME_DIR}/pacing.cpp)
add_executable(game_fuzz_seeds game_fuzz_seeds.cpp)
target_link_libraries(game_fuzz_seeds PRIVATE nolvy_core)
qv_warnings(game_fuzz_seeds)
