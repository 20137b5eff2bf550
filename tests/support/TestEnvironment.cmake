# Read by ctest (TEST_INCLUDE_FILES of tests/ and of every suite's folder) before it runs a test:
# clears the variables of the caller's environment that would steer a test elsewhere than to what
# the test sets up itself. The tests inherit ctest's environment, and a test's ENVIRONMENT property
# is applied on top, so what a test sets for itself still holds.
#   PG*      libpq's connection settings (host, port, user, password, service, sslmode, ...): the
#            PostgreSQL tests run on a private cluster that names itself (scripts/pg_private_cluster.sh),
#            and the others must reach no server at all
#   GTEST_*  GoogleTest's filter, repeat, shuffle, sharding and output settings
#   ZEL_*    the programs' own switches (ZEL_WINDOWS=x11 would put the headless forms on a display)
#   DISPLAY, XAUTHORITY  the tests that need an X server start one of their own (scripts/x_server.sh)
#   PSQLRC   psql's start-up file, which could change what the tests' psql queries print
#   TMPDIR   kept when it names a folder by a plain path; the tests put their temporary folders
#            (TestSupport::TempDir, mktemp -d) into command lines unquoted, so a path with blanks or
#            shell characters, or one that is no folder, is dropped for /tmp
execute_process(COMMAND env OUTPUT_VARIABLE zel_test_environment RESULT_VARIABLE zel_test_env_status)
if(zel_test_env_status EQUAL 0)
  string(REGEX MATCHALL "(^|\n)(PG|GTEST_|ZEL_)[A-Za-z0-9_]*=" zel_test_env_names "${zel_test_environment}")
  foreach(zel_test_env_name IN LISTS zel_test_env_names)
    string(REGEX REPLACE "^\n?([A-Za-z0-9_]+)=$" "\\1" zel_test_env_name "${zel_test_env_name}")
    unset(ENV{${zel_test_env_name}})
  endforeach()
endif()
foreach(zel_test_env_name DISPLAY XAUTHORITY PSQLRC)
  unset(ENV{${zel_test_env_name}})
endforeach()
if(DEFINED ENV{TMPDIR} AND ("$ENV{TMPDIR}" MATCHES "[^A-Za-z0-9._/+-]" OR NOT IS_DIRECTORY "$ENV{TMPDIR}"))
  unset(ENV{TMPDIR})
endif()
