# The 8-bit screen's palette file reader.
qv_fuzzer(fuzz_screen_palette screen_palette_fuzz.cpp)
