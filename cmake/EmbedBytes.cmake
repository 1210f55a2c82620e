# EmbedBytes.cmake -- cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -P EmbedBytes.cmake
# Writes a C++ source defining the file's bytes as EffectObject[] and their count as
# EffectObjectSize: the image a plug-in carries in its data.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
if(digits EQUAL 0)
  message(FATAL_ERROR "EmbedBytes: ${INPUT} is empty")
endif()
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
get_filename_component(name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${name}; do not edit.\n#include <stdint.h>\n\n"
"extern \"C\" const uint32_t EffectObjectSize = ${size};\n"
"extern \"C\" const uint8_t EffectObject[${size}] = {\n${bytes}\n};\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
