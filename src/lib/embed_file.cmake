# Turns a file into a C++ source defining `const char <SYMBOL>[]` (NUL-terminated) and
# `const std::size_t <SYMBOL>Size` in namespace mv. Only rewrites OUTPUT when its text changes.
#   cmake -DINPUT=... -DOUTPUT=... -DSYMBOL=... -P embed_file.cmake
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n" bytes "${bytes}")
get_filename_component(name "${INPUT}" NAME)
set(text "// Generated from ${name}; do not edit.\n#include <cstddef>\n\nnamespace mv {\n\n")
string(APPEND text "extern const char ${SYMBOL}[];\nextern const std::size_t ${SYMBOL}Size;\n\n")
string(APPEND text "const char ${SYMBOL}[] = {\n${bytes}0x00};\n")
string(APPEND text "const std::size_t ${SYMBOL}Size = sizeof(${SYMBOL}) - 1;\n\n}  // namespace mv\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${text}")
