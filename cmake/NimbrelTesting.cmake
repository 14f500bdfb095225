# One-line registration for each kind of test.
find_package(GTest QUIET)
if(NOT GTest_FOUND)
  message(FATAL_ERROR "The tests need GoogleTest: install libgtest-dev and libgmock-dev "
    "(scripts/install-deps --tests does), or configure with -DBUILD_TESTING=OFF.")
endif()
include(GoogleTest)

# add_core_test(name [sources...]): a GoogleTest executable for one engine unit.
function(add_core_test name)
  set(sources ${ARGN})
  if(NOT sources)
    set(sources ${name}_test.cc)
  endif()
  add_executable(${name}_test ${sources})
  target_link_libraries(${name}_test PRIVATE nimbrel_core nimbrel_test_support GTest::gtest_main)
  gtest_discover_tests(${name}_test DISCOVERY_TIMEOUT 60 PROPERTIES LABELS core)
endfunction()

# add_ui_test(name [sources...]): a QtTest executable tst_<name>, run offscreen.
function(add_ui_test name)
  set(sources ${ARGN})
  if(NOT sources)
    set(sources tst_${name}.cpp)
  endif()
  add_executable(tst_${name} ${sources})
  target_link_libraries(tst_${name} PRIVATE nimbrel_ui_test_support nimbrel_ui Qt6::Test)
  add_test(NAME tst_${name} COMMAND tst_${name})
  set_tests_properties(tst_${name} PROPERTIES LABELS ui
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
