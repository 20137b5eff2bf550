# Writes the dynamic list of a shared library (ld --dynamic-list): the symbols that programs and
# other libraries may replace, so that the library's own references to them go through the
# dynamic loader. Those are its global variables and the statics of inline functions (a program
# may hold its own copy of one, which the library must then use as well). Everything else the
# library binds inside itself when linked: its functions, and the tables of its classes (vtables,
# VTTs, type descriptions), whose copies in a program are equal to its own and compared by the
# type names' text. That spares the dynamic loader a lookup for each at every start.
#
#   cmake -DNM=nm -DOBJECTS_FILE=<file naming the objects, one a line> -DOUT=<list> -P DynamicList.cmake
file(STRINGS "${OBJECTS_FILE}" objects)
execute_process(COMMAND "${NM}" --defined-only --extern-only --format=posix ${objects}
                OUTPUT_VARIABLE table RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${NM} failed on the objects of ${OUT}")
endif()
string(REPLACE "\n" ";" lines "${table}")
set(names "")
foreach(line IN LISTS lines)
  # "name type value size"; the data types: initialised, zeroed, read-only, common, weak and unique objects.
  if(line MATCHES "^([^ ]+) [DBRCGSVu] ")
    set(name "${CMAKE_MATCH_1}")
    if(NOT name MATCHES "^_ZT[IVTS]")
      list(APPEND names "${name}")
    endif()
  endif()
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)
set(text "{\n")
foreach(name IN LISTS names)
  string(APPEND text "  \"${name}\";\n")
endforeach()
string(APPEND text "};\n")
# Written only when it changes, so that an unchanged list does not relink what depends on it.
set(old "")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
