# Writes one catalogue source: every stage file's text as a string literal, entered into
# shaderSourceCatalog under the file's absolute path by a static initialiser.
# Run as: cmake -DLIST_FILE=<file with one stage path per line> [-DPREFIX_FILE=<file whose bytes go in front of
#         every text>] -DOUTPUT=<source> -P GenerateShaderCatalogue.cmake
if(NOT LIST_FILE OR NOT OUTPUT)
  message(FATAL_ERROR "GenerateShaderCatalogue: LIST_FILE and OUTPUT are required")
endif()

file(STRINGS "${LIST_FILE}" stage_files)
set(prefix "")
if(PREFIX_FILE)
  file(READ "${PREFIX_FILE}" prefix HEX)
endif()

set(texts "")
set(rows "")
set(index 0)
foreach(stage IN LISTS stage_files)
  if(NOT EXISTS "${stage}")
    message(FATAL_ERROR "GenerateShaderCatalogue: stage file ${stage} does not exist")
  endif()
  # Every byte as a hexadecimal escape keeps any text intact, whatever quotes or
  # backslashes it holds.
  file(READ "${stage}" bytes HEX)
  string(PREPEND bytes "${prefix}")
  string(LENGTH "${bytes}" length)
  set(escaped "")
  set(offset 0)
  while(offset LESS length)
    string(SUBSTRING "${bytes}" ${offset} 64 chunk)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" chunk "${chunk}")
    string(APPEND escaped "\n    \"${chunk}\"")
    math(EXPR offset "${offset} + 64")
  endwhile()
  if(length EQUAL 0)
    set(escaped " \"\"")
  endif()
  string(APPEND texts "// ${stage}\nconst char text${index}[] =${escaped};\n\n")

  string(REPLACE "\\" "\\\\" quoted_path "${stage}")
  string(REPLACE "\"" "\\\"" quoted_path "${quoted_path}")
  string(APPEND rows "    {\"${quoted_path}\", text${index}},\n")
  math(EXPR index "${index} + 1")
endforeach()

set(source "// Generated from the stage files of the build; do not edit.\n#include \"shaderSourceCatalog.h\"\n\nnamespace {\n\n")
string(APPEND source "${texts}")
if(index GREATER 0)
  string(APPEND source "const shaderSourceCatalogRow rows[] = {\n${rows}};\n\n")
  string(APPEND source "const shaderSourceCatalogRows registration(rows, sizeof(rows) / sizeof(rows[0]));\n\n")
endif()
string(APPEND source "} // namespace\n")

# Replaced only when it changes, so an unchanged catalogue is not compiled again.
file(WRITE "${OUTPUT}.new" "${source}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
