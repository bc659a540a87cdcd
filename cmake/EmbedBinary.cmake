# Turns a file into a C++ source holding its bytes:
#   cmake -DINPUT=file -DOUTPUT=bytes.cpp -DNAME=kName -P EmbedBinary.cmake
# defines `const unsigned char kName[]` and `const std::size_t kNameSize`.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
get_filename_component(source "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
  "// The bytes of ${source}, written by cmake/EmbedBinary.cmake at build time.\n"
  "#include <cstddef>\n"
  "extern const unsigned char ${NAME}[] = {${bytes}};\n"
  "extern const std::size_t ${NAME}Size = ${size};\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
