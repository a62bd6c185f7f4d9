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

# tolvarine_relative_testcase_folders(DIR): Qt Test compiles its build folder into every main of a program
# that links it (QT_TESTCASE_BUILDDIR, read only by QFINDTESTDATA, which nothing uses). An absolute folder
# there would differ in every clone and miss the compiler cache, so each target of DIR and the folders
# below it names its folder relatively.
function(tolvarine_relative_testcase_folders dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    set_property(TARGET ${target} PROPERTY QT_TESTCASE_BUILDDIR .)
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    tolvarine_relative_testcase_folders(${subdir})
  endforeach()
endfunction()

# tolvarine_gtest(NAME SOURCES... LIBS...): one GoogleTest executable registered with CTest.
# ALONE names (as a GoogleTest filter) tests that run with no other test beside them: those that need
# the machine's time to themselves, such as a recording through a sound server.
function(tolvarine_gtest name)
  cmake_parse_arguments(T "" "ALONE" "SOURCES;LIBS" ${ARGN})
  find_package(GTest REQUIRED)
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  set(alone "")
  if(T_ALONE)
    set(alone ALONE "${T_ALONE}")
  endif()
  tolvarine_gtest_cases(${name} ${alone} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    ENVIRONMENT_MODIFICATION "TOLVARINE_SOURCE_DIR=set:${PROJECT_SOURCE_DIR}")
endfunction()

# tolvarine_gtest_cases(TARGET [ALONE FILTER] [PROPERTIES...]): the cases of the GoogleTest program
# TARGET registered with CTest, with the test properties given. The plain tree makes each case a test of
# its own (found when the program is built). The address-sanitizer tree makes the program one test:
# under the sanitizers a bare start of a test program costs about a third of a CPU-second, some five
# minutes for its ~870 cases one process each. A failing case is named in the program's output (a
# crash ends the program there, naming the case it ran). Cases matching ALONE run, in their own
# process too, with no other test beside them.
function(tolvarine_gtest_cases name)
  cmake_parse_arguments(T "" "ALONE" "PROPERTIES" ${ARGN})
  if(TOLVARINE_SANITIZE)
    # The program's cases one after another, within one limit however many it holds.
    set(limit 3600)
    if(T_ALONE)
      add_test(NAME ${name} COMMAND ${name} --gtest_filter=-${T_ALONE})
      add_test(NAME ${name}.alone COMMAND ${name} --gtest_filter=${T_ALONE})
      set_tests_properties(${name}.alone PROPERTIES TIMEOUT ${limit} RUN_SERIAL TRUE ${T_PROPERTIES})
    else()
      add_test(NAME ${name} COMMAND ${name})
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${limit} ${T_PROPERTIES})
    return()
  endif()
  include(GoogleTest)
  # Discovered tests take each property value as one word, so a two-entry ENVIRONMENT list would lose
  # its second entry; a second variable goes through ENVIRONMENT_MODIFICATION instead.
  set(filter "")
  if(T_ALONE)
    set(filter TEST_FILTER "-${T_ALONE}")
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${T_ALONE}"
      PROPERTIES RUN_SERIAL TRUE ${T_PROPERTIES})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${filter} PROPERTIES ${T_PROPERTIES})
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
