# Installing the package: the platform library and the package library with their public headers,
# exported CMake targets with a package configuration, and a pkg-config file.
#
#   <prefix>/lib/libZeljpgc4.so, libzel_platform.so     each finds the other beside it ($ORIGIN)
#   <prefix>/bin/zeljpeg                                finds them through its run path
#   <prefix>/include/Zeljpgc4/<Unit>.hpp                one flat folder for the platform's and the package's units
#   <prefix>/lib/cmake/Zeljpgc4/                        find_package(Zeljpgc4 CONFIG): Zeljpgc4::Zeljpgc4,
#                                                       and zel_add_resource (Resources.cmake)
#   <prefix>/lib/pkgconfig/zeljpgc4.pc                  pkg-config zeljpgc4
#
# Consumers put only <prefix>/include on their include path and write #include <Zeljpgc4/Zeljpeg.hpp>.
# The headers include each other by bare quoted names ("Classes.hpp"), which the compiler looks up in
# the including header's own folder first, so they resolve in the flat folder without it being on the
# path; keeping it off the path also keeps unit names such as Windows.hpp or Forms.hpp from shadowing
# the consumer's own headers.
#
# Which headers are public is decided when installing, by PublicHeaders.cmake, so that new units and
# new includes are picked up without a reconfigure.
include(CMakePackageConfigHelpers)

set(ZEL_PACKAGE_INCLUDE_SUBDIR Zeljpgc4)
set(ZEL_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Zeljpgc4)

# For code that runs when installing: an install directory with the prefix given then.
function(zel_install_time_path dir out)
  if(IS_ABSOLUTE ${dir})
    set(${out} ${dir} PARENT_SCOPE)
  else()
    set(${out} "\${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

# Programs installed in bindir reach the libraries in libdir through this run path.
file(RELATIVE_PATH zel_bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
get_property(zel_tool_dirs DIRECTORY ${PROJECT_SOURCE_DIR}/tools PROPERTY SUBDIRECTORIES)
foreach(dir ${zel_tool_dirs})
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${zel_bin_to_lib}")
    endif()
  endforeach()
endforeach()

set_target_properties(zel_platform PROPERTIES EXPORT_NAME Platform VERSION ${PROJECT_VERSION} SOVERSION 0
                                              INSTALL_RPATH "$ORIGIN")
set_target_properties(Zeljpgc4 PROPERTIES INSTALL_RPATH "$ORIGIN")
foreach(library zel_platform Zeljpgc4)
  target_include_directories(${library} INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_compile_features(${library} INTERFACE cxx_std_20)
endforeach()

install(TARGETS zel_platform Zeljpgc4 EXPORT Zeljpgc4Targets)
install(EXPORT Zeljpgc4Targets NAMESPACE Zeljpgc4:: DESTINATION ${ZEL_CMAKE_PACKAGE_DIR})

# The imported targets' public dependencies, found again in the consumer's configuration.
set(ZEL_PACKAGE_DEPENDENCIES "find_dependency(JPEG)")
if(TARGET Threads::Threads)
  string(APPEND ZEL_PACKAGE_DEPENDENCIES "\nfind_dependency(Threads)")
endif()
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/Zeljpgc4Config.cmake.in
                              ${CMAKE_CURRENT_BINARY_DIR}/Zeljpgc4Config.cmake
                              INSTALL_DESTINATION ${ZEL_CMAKE_PACKAGE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/Zeljpgc4ConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/Zeljpgc4Config.cmake ${CMAKE_CURRENT_BINARY_DIR}/Zeljpgc4ConfigVersion.cmake
              ${CMAKE_CURRENT_LIST_DIR}/Resources.cmake DESTINATION ${ZEL_CMAKE_PACKAGE_DIR})

# The pkg-config file names the prefix it is installed to, which is known only when installing
# (cmake --install --prefix); the rest is filled in now.
foreach(kind LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE ${CMAKE_INSTALL_${kind}})
    set(ZEL_PC_${kind} ${CMAKE_INSTALL_${kind}})
  else()
    set(ZEL_PC_${kind} "\${prefix}/${CMAKE_INSTALL_${kind}}")
  endif()
endforeach()
set(ZEL_PC_PREFIX "@ZEL_PC_PREFIX@")
configure_file(${CMAKE_CURRENT_LIST_DIR}/zeljpgc4.pc.in ${CMAKE_CURRENT_BINARY_DIR}/zeljpgc4.pc.in @ONLY)
zel_install_time_path(${CMAKE_INSTALL_LIBDIR}/pkgconfig zel_pc_destination)
install(CODE "
set(ZEL_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
configure_file(\"${CMAKE_CURRENT_BINARY_DIR}/zeljpgc4.pc.in\" \"${CMAKE_CURRENT_BINARY_DIR}/zeljpgc4.pc\" @ONLY)
file(INSTALL DESTINATION \"${zel_pc_destination}\" TYPE FILE
     FILES \"${CMAKE_CURRENT_BINARY_DIR}/zeljpgc4.pc\")
")

# Public headers. A unit may declare further public headers of its own with
#   set_property(GLOBAL APPEND PROPERTY ZEL_PUBLIC_HEADERS ${CMAKE_CURRENT_SOURCE_DIR}/Extra.hpp)
get_property(zel_declared_headers GLOBAL PROPERTY ZEL_PUBLIC_HEADERS)
zel_install_time_path(${CMAKE_INSTALL_INCLUDEDIR}/${ZEL_PACKAGE_INCLUDE_SUBDIR} zel_header_destination)
install(CODE "
set(ZEL_HEADER_ROOTS \"${PROJECT_SOURCE_DIR}/platform;${PROJECT_SOURCE_DIR}/src\")
set(ZEL_DECLARED_HEADERS \"${zel_declared_headers}\")
set(ZEL_HEADER_DESTINATION \"${zel_header_destination}\")
include(\"${CMAKE_CURRENT_LIST_DIR}/PublicHeaders.cmake\")
")
