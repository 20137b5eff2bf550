# Installs the public headers of the platform's modules and the package's units into one folder.
# Run at install time (from Install.cmake), so that it sees the headers as they are now.
#
# Public are: in every folder under ZEL_HEADER_ROOTS, the header named after the folder (the unit's
# header); the headers listed in ZEL_DECLARED_HEADERS; and every header of the package that those
# include by a quoted name, followed to the end, because a consumer cannot compile without them.
# Other headers stay private. A header whose name ends in Internal.hpp is never public: reaching
# one from a public header is an error, as is a quoted include that names no header of the package
# or has a path (the installed folder is flat), and two public headers of the same name.
#
# Input: ZEL_HEADER_ROOTS, ZEL_DECLARED_HEADERS (full paths), ZEL_HEADER_DESTINATION.
cmake_policy(VERSION 3.22)

set(zel_header_dirs "")
foreach(root ${ZEL_HEADER_ROOTS})
  file(GLOB entries LIST_DIRECTORIES true ${root}/*)
  list(SORT entries)
  foreach(entry ${entries})
    if(IS_DIRECTORY ${entry})
      list(APPEND zel_header_dirs ${entry})
    endif()
  endforeach()
endforeach()

set(pending ${ZEL_DECLARED_HEADERS})
foreach(dir ${zel_header_dirs})
  get_filename_component(unit ${dir} NAME)
  if(EXISTS ${dir}/${unit}.hpp)
    list(APPEND pending ${dir}/${unit}.hpp)
  endif()
endforeach()

set(public "")
set(public_names "")
while(pending)
  list(POP_FRONT pending header)
  if(header IN_LIST public)
    continue()
  endif()
  get_filename_component(name ${header} NAME)
  get_filename_component(here ${header} DIRECTORY)
  if(name MATCHES "Internal\\.hpp$")
    message(FATAL_ERROR "Internal header ${header} is reached from a public header")
  endif()
  if(name IN_LIST public_names)
    message(FATAL_ERROR "Two public headers are named ${name}; the installed folder is flat")
  endif()
  list(APPEND public ${header})
  list(APPEND public_names ${name})

  file(STRINGS ${header} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" included "${line}")
    if(included MATCHES "/")
      message(FATAL_ERROR "${header} includes \"${included}\" by a path; public headers name each other "
                          "by file name only")
    endif()
    set(found "")
    foreach(dir ${here} ${zel_header_dirs})
      if(EXISTS ${dir}/${included})
        set(found ${dir}/${included})
        break()
      endif()
    endforeach()
    if(found STREQUAL "")
      message(FATAL_ERROR "${header} includes \"${included}\", which is no header of the package")
    endif()
    list(APPEND pending ${found})
  endforeach()
endwhile()

list(SORT public)
file(INSTALL DESTINATION "${ZEL_HEADER_DESTINATION}" TYPE FILE FILES ${public})
