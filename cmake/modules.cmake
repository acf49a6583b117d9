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

# The helpers and entry point every test executable links.
function(ov_add_test_support)
  file(GLOB files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/support/*.cpp)
  add_library(ov_test_support STATIC ${files})
  target_include_directories(ov_test_support PUBLIC ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(ov_test_support PUBLIC ombrevale_model Qt6::Widgets Qt6::Test
                        GTest::gtest GTest::gmock)
endfunction()

# What every test process runs with: the fixtures folder and the sanitizers'
# options (each runtime reads its own variable).
# intercept_tls_get_addr=0: GCC 12's runtime takes a dynamic TLS block that
# starts 16 bytes into a page for an old glibc layout and reads its bounds
# from the two words before it; the leak check's thread scan at exit then
# reads a wild range and crashes ("Tracer caught signal 11"), mostly in GL
# processes: Mesa's driver and LLVM, loaded at run time, give each of their
# threads small blocks from the heap. The blocks are reached through each
# thread's TLS, so the check still scans them.
function(ov_test_env out)
  set(${out}
      "OV_TEST_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures"
      "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0"
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
      "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/tsan/tsan.supp:second_deadlock_stack=1:die_after_fork=0"
      PARENT_SCOPE)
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
  ov_test_env(env)
  # The discovery script flattens list-valued test properties, so an
  # ENVIRONMENT list would keep only its first entry: the platform goes there
  # (discovery itself runs offscreen), the rest through env for each run.
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "/usr/bin/env;${env}")
  gtest_discover_tests(${name}
                       DISCOVERY_MODE PRE_TEST
                       DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=${platform}" TIMEOUT 300)
endfunction()
