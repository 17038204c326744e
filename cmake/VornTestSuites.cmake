# Read by CTest (a TEST_INCLUDE_FILES entry): one test per GoogleTest suite of the unit test
# executable, as the executable itself lists them, each suite's tests run in one process.
# Most suites build a processor or two for their tests; a process per test would build them
# again for every test.
#
# Set by the including file: VORN_TEST_EXECUTABLE, VORN_TEST_WORKING_DIR, VORN_TEST_TIMEOUT.

if(NOT EXISTS "${VORN_TEST_EXECUTABLE}")
  add_test(unit.NotBuilt "${VORN_TEST_EXECUTABLE}")
  return()
endif()

execute_process(COMMAND "${VORN_TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${VORN_TEST_WORKING_DIR}"
  OUTPUT_VARIABLE listing RESULT_VARIABLE listed)
if(NOT listed EQUAL 0)
  # A test that fails and shows why, rather than no tests at all.
  add_test(unit.ListingFailed "${VORN_TEST_EXECUTABLE}" --gtest_list_tests)
  return()
endif()

string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # Suite lines start in the first column and end with a dot (a comment may follow).
  if(line MATCHES "^([A-Za-z0-9_/]+)\\.")
    set(suite "${CMAKE_MATCH_1}")
    add_test("unit.${suite}" "${VORN_TEST_EXECUTABLE}" "--gtest_filter=${suite}.*")
    set_tests_properties("unit.${suite}" PROPERTIES LABELS "unit" TIMEOUT "${VORN_TEST_TIMEOUT}"
      WORKING_DIRECTORY "${VORN_TEST_WORKING_DIR}")
  endif()
endforeach()
