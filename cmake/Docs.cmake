# The package's reference, made by Doxygen (Debian's doxygen) from the public headers of its units:
#   cmake --build build --target docs       -> build/docs/html/index.html
# Not part of the default build. The headers' comments are plain // comments written for a reader of
# the header; a filter reads each comment line as a documentation line (///), so that the
# comment above a declaration documents it without the headers having to be written for the tool.
find_package(Doxygen)
if(NOT DOXYGEN_FOUND)
  message(STATUS "Doxygen not found: no target docs")
  return()
endif()
# Each unit's public header is named after its folder (src/Zeljpeg/Zeljpeg.hpp); the other headers
# of a unit are its own and stay out of the reference.
file(GLOB zel_unit_dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*)
set(zel_unit_headers)
foreach(dir ${zel_unit_dirs})
  get_filename_component(unit ${dir} NAME)
  if(EXISTS ${dir}/${unit}.hpp)
    list(APPEND zel_unit_headers ${dir}/${unit}.hpp)
  endif()
endforeach()
set(DOXYGEN_PROJECT_NAME Zeljpgc4)
set(DOXYGEN_PROJECT_BRIEF "JPEG components: reference of the package's units")
set(DOXYGEN_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/docs)
set(DOXYGEN_INPUT_FILTER "sed -f ${CMAKE_CURRENT_LIST_DIR}/DoxygenFilter.sed")
set(DOXYGEN_FILTER_SOURCE_FILES NO)
set(DOXYGEN_EXTRACT_ALL NO)
set(DOXYGEN_EXTRACT_PRIVATE NO)
set(DOXYGEN_HIDE_UNDOC_CLASSES NO)
set(DOXYGEN_WARN_IF_UNDOCUMENTED YES)
set(DOXYGEN_WARN_LOGFILE ${CMAKE_CURRENT_BINARY_DIR}/docs/warnings.txt)
set(DOXYGEN_JAVADOC_AUTOBRIEF YES)
# A comment above a run of members between //@{ and //@} documents each of them.
set(DOXYGEN_DISTRIBUTE_GROUP_DOC YES)
set(DOXYGEN_HAVE_DOT NO)
set(DOXYGEN_MULTILINE_CPP_IS_BRIEF NO)
set(DOXYGEN_MARKDOWN_SUPPORT YES)
set(DOXYGEN_GENERATE_LATEX NO)
set(DOXYGEN_STRIP_FROM_PATH ${PROJECT_SOURCE_DIR}/src)
set(DOXYGEN_FULL_PATH_NAMES NO)
set(DOXYGEN_QUIET YES)
doxygen_add_docs(docs ${zel_unit_headers} COMMENT "Reference of the package's units (build/docs/html)")
