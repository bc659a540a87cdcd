# Ogg Theora movie harness: the container walk, the header search and checks, the index pass and a
# few frames through the decode thread, over a file held in memory. The decoder's source is
# compiled into the harness so that libFuzzer sees its coverage.
# Seeds: movie_fuzz_seeds <dir> writes small test movies made by the movie tests' encoder.
qv_fuzzer(fuzz_movie_theora movie_fuzz.cpp ../movie/theora_movie.cpp)
add_executable(movie_fuzz_seeds movie_fuzz_seeds.cpp ../tests/movie/movie_maker.cpp)
target_include_directories(movie_fuzz_seeds PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../tests/movie)
target_link_libraries(movie_fuzz_seeds PRIVATE qv)
qv_warnings(movie_fuzz_seeds)
pkg_check_modules(QVPC_FUZZ_THEORAENC REQUIRED IMPORTED_TARGET theoraenc)
pkg_check_modules(QVPC_FUZZ_VORBISENC REQUIRED IMPORTED_TARGET vorbisenc)
target_link_libraries(movie_fuzz_seeds PRIVATE PkgConfig::QVPC_FUZZ_THEORAENC PkgConfig::QVPC_FUZZ_VORBISENC qv_vorbis)
