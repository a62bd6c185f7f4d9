# Helpers shared by every folder's CMakeLists.txt.

# Adds each listed sub-folder that has a CMakeLists.txt; folders appear as their issues fill them.
function(tolvarine_add_folders)
  foreach(dir IN LISTS ARGN)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# tolvarine_path_from_programs(OUT PATH): PATH written relative to the folder the executables are built
# in, for a program to find a file of the checkout from its own place (platform/ProgramFolder.h). An
# absolute path in a compile line would differ in every clone and miss the compiler cache there.
function(tolvarine_path_from_programs out path)
  file(RELATIVE_PATH relative ${CMAKE_RUNTIME_OUTPUT_DIRECTORY} ${path})
  set(${out} ${relative} PARENT_SCOPE)
endfunction()

# tolvarine_gtest(NAME SOURCES... LIBS...): one GoogleTest executable registered with CTest.
# ALONE names (as a GoogleTest filter) tests that run with no other test beside them: those that need
# the machine's time to themselves, such as a recording through a sound server.
function(tolvarine_gtest name)
  cmake_parse_arguments(T "" "ALONE" "SOURCES;LIBS" ${ARGN})
  find_package(GTest REQUIRED)
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  include(GoogleTest)
  # Discovered tests take each property value as one word, so a two-entry ENVIRONMENT list would lose
  # its second entry; the second variable goes through ENVIRONMENT_MODIFICATION instead.
  set(filter "")
  if(T_ALONE)
    set(filter TEST_FILTER "-${T_ALONE}")
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${T_ALONE}"
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" RUN_SERIAL TRUE
                 ENVIRONMENT_MODIFICATION "TOLVARINE_SOURCE_DIR=set:${PROJECT_SOURCE_DIR}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${filter}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               ENVIRONMENT_MODIFICATION "TOLVARINE_SOURCE_DIR=set:${PROJECT_SOURCE_DIR}")
endfunction()

# tolvarine_fuzzer(NAME SOURCES... LIBS...): a libFuzzer target, and a bounded CTest run of it
# labelled "fuzz" (seconds from TOLVARINE_FUZZ_SECONDS, default 30).
function(tolvarine_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS;CORPUS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  if(NOT DEFINED TOLVARINE_FUZZ_SECONDS)
    set(TOLVARINE_FUZZ_SECONDS 30)
  endif()
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus)
  file(MAKE_DIRECTORY ${corpus})
  add_test(NAME ${name} COMMAND ${name} -max_total_time=${TOLVARINE_FUZZ_SECONDS} -rss_limit_mb=2048
           -timeout=10 ${corpus} ${F_CORPUS})
  set_tests_properties(${name} PROPERTIES LABELS fuzz)
  # The `fuzzers` target builds every fuzzer and only what they link.
  if(NOT TARGET fuzzers)
    add_custom_target(fuzzers)
  endif()
  add_dependencies(fuzzers ${name})
endfunction()

# tolvarine_qtest(NAME SOURCES... LIBS...): one Qt Test executable of real widgets on the offscreen
# platform, registered with CTest.
function(tolvarine_qtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  find_package(Qt6 REQUIRED COMPONENTS Test)
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} Qt6::Test)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
