# Source collection by module folder, so that a new file in a module needs no
# edit of a shared list.
function(ov_module_sources out)
  set(result)
  foreach(dir IN LISTS ARGN)
    file(GLOB files CONFIGURE_DEPENDS
         ${PROJECT_SOURCE_DIR}/src/${dir}/*.cpp)
    list(APPEND result ${files})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# One GoogleTest executable per test folder, linked to the given libraries.
# GL: the tests need a real GL context and run on the X server of the test run.
function(ov_add_test_dir dir)
  cmake_parse_arguments(T "GL" "" "LIBS" ${ARGN})
  file(GLOB files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${dir}/*.cpp)
  if(NOT files)
    return()
  endif()
  string(REPLACE "/" "_" name "test_${dir}")
  add_executable(${name} ${files})
  target_link_libraries(${name} PRIVATE ov_test_support ${T_LIBS})
  if(T_GL)
    set(platform "xcb")
  else()
    set(platform "offscreen")
  endif()
  set(env
      "QT_QPA_PLATFORM=${platform}"
      "OV_TEST_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures"
      "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0"
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  gtest_discover_tests(${name}
                       DISCOVERY_MODE PRE_TEST
                       DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300)
endfunction()
