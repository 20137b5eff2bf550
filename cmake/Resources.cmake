# Module resources: files embedded in a program or shared library under a type and a name or a
# numeric identifier, found at run time through ZelPlatform::Classes::TResourceStream.
#
#   include(${PROJECT_SOURCE_DIR}/cmake/Resources.cmake)
#   zel_add_resource(<target> TYPE <type> NAME <name> FILE <file>)
#   zel_add_resource(<target> TYPE <type> ID <number> FILE <file>)
#
# The installed package brings it with find_package(Zeljpgc4): a program of another project embeds
# its text forms, pictures or other data the same way, linking Zeljpgc4::Platform (or
# Zeljpgc4::Zeljpgc4).
#
# Each call generates a C++ source holding the file's bytes and a registration of them under the
# module the target builds; the source is regenerated when the file changes. The target must link
# the platform library and be a program or a shared library (an object in a static library that nothing
# refers to would be left out by the linker). Types and names are stored as byte arrays, so any text
# is safe in them; an identifier is a number from 0 to 65535.
#
# Run as a script (cmake -P) with ZEL_RES_* variables set, this file writes one such source.

# The header the generated sources include: the platform's Classes.hpp by its name in this build,
# <Zeljpgc4/Classes.hpp> in an installed package (whose configuration sets ZEL_RESOURCES_HEADER).
if(NOT CMAKE_SCRIPT_MODE_FILE)
  if(NOT DEFINED ZEL_RESOURCES_HEADER)
    set(ZEL_RESOURCES_HEADER "Classes.hpp")
  endif()
  set_property(GLOBAL PROPERTY ZEL_RESOURCES_HEADER "${ZEL_RESOURCES_HEADER}")
endif()

function(zel_add_resource target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "TYPE;NAME;ID;FILE" "")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "zel_add_resource: unexpected arguments: ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT DEFINED ARG_TYPE OR ARG_TYPE STREQUAL "")
    message(FATAL_ERROR "zel_add_resource: TYPE is required")
  endif()
  if(NOT DEFINED ARG_FILE)
    message(FATAL_ERROR "zel_add_resource: FILE is required")
  endif()
  if(DEFINED ARG_NAME AND DEFINED ARG_ID)
    message(FATAL_ERROR "zel_add_resource: give NAME or ID, not both")
  endif()
  if(DEFINED ARG_ID)
    if(NOT ARG_ID MATCHES "^[0-9]+$" OR ARG_ID GREATER 65535)
      message(FATAL_ERROR "zel_add_resource: ID must be a number from 0 to 65535, not '${ARG_ID}'")
    endif()
  elseif(NOT DEFINED ARG_NAME OR ARG_NAME STREQUAL "")
    message(FATAL_ERROR "zel_add_resource: NAME or ID is required")
  endif()
  get_filename_component(file "${ARG_FILE}" ABSOLUTE)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "zel_add_resource: no file ${file}")
  endif()

  get_property(count TARGET ${target} PROPERTY ZEL_RESOURCE_COUNT)
  if(NOT count)
    set(count 0)
  endif()
  math(EXPR count "${count} + 1")
  set_property(TARGET ${target} PROPERTY ZEL_RESOURCE_COUNT ${count})

  string(HEX "${ARG_TYPE}" type_hex)
  set(name_hex "")
  set(id "")
  if(DEFINED ARG_ID)
    set(id ${ARG_ID})
  else()
    string(HEX "${ARG_NAME}" name_hex)
  endif()
  get_property(header GLOBAL PROPERTY ZEL_RESOURCES_HEADER)
  set(script ${CMAKE_CURRENT_FUNCTION_LIST_FILE})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources/resource_${count}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DZEL_RES_INPUT=${file} -DZEL_RES_OUTPUT=${out} -DZEL_RES_TYPE_HEX=${type_hex}
            -DZEL_RES_NAME_HEX=${name_hex} -DZEL_RES_ID=${id} -DZEL_RES_HEADER=${header} -P ${script}
    DEPENDS ${file} ${script}
    COMMENT "Embedding ${file} as resource ${ARG_TYPE}/${ARG_NAME}${ARG_ID}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()

# "4a5045" -> "0x4a, 0x50, 0x45", with a line break after every 16 bytes.
function(zel_resource_bytes hex out)
  string(LENGTH "${hex}" length)
  set(text "")
  if(length GREATER 0)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1, " text "${hex}")
    string(REGEX REPLACE "((0x[0-9a-f][0-9a-f], ){16})" "\\1\n    " text "${text}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE AND DEFINED ZEL_RES_OUTPUT)
  cmake_minimum_required(VERSION 3.22)
  file(READ "${ZEL_RES_INPUT}" data_hex HEX)
  string(LENGTH "${data_hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  zel_resource_bytes("${data_hex}" data_bytes)
  zel_resource_bytes("${ZEL_RES_TYPE_HEX}" type_bytes)
  if(ZEL_RES_ID STREQUAL "")
    zel_resource_bytes("${ZEL_RES_NAME_HEX}" name_bytes)
    set(name_decl "const unsigned char kName[] = {${name_bytes}0x00};\n")
    set(key "reinterpret_cast<const char*>(kName)")
  else()
    set(name_decl "")
    set(key "${ZEL_RES_ID}")
  endif()
  get_filename_component(input_name "${ZEL_RES_INPUT}" NAME)
  file(WRITE "${ZEL_RES_OUTPUT}.tmp"
"// Generated from ${input_name} by cmake/Resources.cmake; do not edit.
#include \"${ZEL_RES_HEADER}\"

namespace {

const unsigned char kType[] = {${type_bytes}0x00};
${name_decl}// One byte more than the data, so that an empty file still makes an array.
alignas(16) const unsigned char kData[] = {
    ${data_bytes}0x00};
const ZelPlatform::Classes::TResourceRegistration kRegistration(kData, reinterpret_cast<const char*>(kType), ${key}, kData,
                                                   ${size});

}  // namespace
")
  file(RENAME "${ZEL_RES_OUTPUT}.tmp" "${ZEL_RES_OUTPUT}")
endif()
