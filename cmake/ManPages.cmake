# Manual pages of the programs, made from their own --help when they are built (so a page never
# says other than the program does), zeljpeg's with each command's --help, and installed with them
# in share/man/man1. They need help2man (Debian's help2man); without it the programs are built and
# installed without pages.
find_program(ZEL_HELP2MAN help2man)
if(NOT ZEL_HELP2MAN)
  message(STATUS "help2man not found: the programs get no manual pages")
  return()
endif()

set(zel_man_pages)
foreach(entry "zeljpeg|JPEG codec and photo catalogue commands over the Zeljpgc4 components"
              "zelcatalog|the photo catalogue of a SQLite table in an X window"
              "zeldesign|design-time host: the component palette, checks and pictures of text forms")
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 program)
  list(GET entry 1 summary)
  if(NOT TARGET ${program})
    continue()  # not built (ZEL_ONLY)
  endif()
  set(page ${CMAKE_CURRENT_BINARY_DIR}/man/${program}.1)
  set(include_commands)
  set(include_file)
  if(program STREQUAL "zeljpeg")
    set(include_file ${CMAKE_CURRENT_BINARY_DIR}/man/${program}-commands.h2m)
    set(include_commands COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
        ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> -DOUTPUT=${include_file}
        -P ${CMAKE_CURRENT_LIST_DIR}/ManCommands.cmake)
    set(include_file --include=${include_file})
  endif()
  # The programs run in the build tree; a sanitizer build's leak report would fail them at exit.
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
    ${include_commands}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 DISPLAY=
            ${ZEL_HELP2MAN} --no-info --no-discard-stderr --section=1 --name=${summary}
            --version-string=${PROJECT_VERSION} ${include_file}
            --output=${page} $<TARGET_FILE:${program}>
    DEPENDS ${program} ${CMAKE_CURRENT_LIST_DIR}/ManCommands.cmake
    COMMENT "Manual page ${program}.1 from ${program} --help"
    VERBATIM)
  list(APPEND zel_man_pages ${page})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${zel_man_pages})
install(FILES ${zel_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
