# Helpers that give every target of ours the same language level and warnings.

function(parlovo_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  # The fuzz build's clang warns differently from the compiler the code is kept clean for.
  if(NOT PARLOVO_FUZZ)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# parlovo_add_library(<name> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
function(parlovo_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  parlovo_target_defaults(${name})
endfunction()

# parlovo_add_executable(<name> SOURCES ... [LIBS ...])
function(parlovo_add_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  parlovo_target_defaults(${name})
endfunction()

# parlovo_add_test(<name> SOURCES ... [LIBS ...] [MAIN core|gui|widgets|webengine|own] [TIMEOUT s])
# One test executable per module; ctest lists its cases before running them,
# so no test binary runs at build time. MAIN own: the sources bring their main.
function(parlovo_add_test name)
  cmake_parse_arguments(ARG "" "MAIN;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_MAIN)
    set(ARG_MAIN core)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  if(NOT ARG_MAIN STREQUAL "own")
    target_link_libraries(${name} PRIVATE parlovo_test_main_${ARG_MAIN})
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  parlovo_target_defaults(${name})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${ARG_TIMEOUT})
endfunction()

# parlovo_add_benchmark(<name> SOURCES ... [LIBS ...])
function(parlovo_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  parlovo_target_defaults(${name})
endfunction()
