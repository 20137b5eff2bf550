# Writes the section of a manual page that help2man includes for a program with commands: each
# command's own --help, as the program prints it.
#   cmake -DPROGRAM=path -DOUTPUT=file -P ManCommands.cmake
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help failed")
endif()
# The commands are the lines of the "Subcommands:" list, a name indented by two spaces.
string(REGEX REPLACE ".*\nSubcommands:\n" "" list "${help}")
string(REGEX REPLACE "\n\n.*" "" list "${list}")
string(REPLACE "\n" ";" lines "${list}")
set(text "[COMMANDS]\n")
foreach(line ${lines})
  if(NOT line MATCHES "^  ([a-z][a-z-]*)( |$)")
    continue()  # a description continued on its own line
  endif()
  set(command ${CMAKE_MATCH_1})
  execute_process(COMMAND ${PROGRAM} ${command} --help OUTPUT_VARIABLE page RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ${command} --help failed")
  endif()
  # Text to roff: backslashes doubled, and no line taken for a request.
  string(REPLACE "\\" "\\e" page "${page}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" page "${page}")
  string(APPEND text ".SS ${command}\n.nf\n${page}.fi\n")
endforeach()
file(WRITE ${OUTPUT} "${text}")
