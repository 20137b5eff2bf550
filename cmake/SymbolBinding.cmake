# zel_bind_inside(TARGET): the shared library TARGET binds its references to its own functions and
# class tables when it is linked, not through the dynamic loader at every start; its variables
# stay replaceable (DynamicList.cmake writes the list of them from the objects before each link).
include_guard(GLOBAL)

function(zel_bind_inside target)
  set(objects ${CMAKE_CURRENT_BINARY_DIR}/${target}.objects)
  set(list ${CMAKE_CURRENT_BINARY_DIR}/${target}.dynlist)
  file(GENERATE OUTPUT ${objects} CONTENT "$<JOIN:$<TARGET_OBJECTS:${target}>,\n>\n")
  add_custom_command(TARGET ${target} PRE_LINK
                     COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DOBJECTS_FILE=${objects} -DOUT=${list}
                             -P ${PROJECT_SOURCE_DIR}/cmake/DynamicList.cmake
                     VERBATIM)
  target_link_options(${target} PRIVATE "LINKER:--dynamic-list=${list}")
endfunction()
