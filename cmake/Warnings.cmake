# salon_warnings(target): the project's warning set; errors when SALON_WERROR is on.
function(salon_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(SALON_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(SALON_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # g++ reports uninitialised-use false positives inside the standard library (std::regex,
    # std::function) once the sanitizers instrument it; the normal build keeps the warning.
    target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
  endif()
endfunction()

# salon_subdirectories(): adds every direct subfolder that has a CMakeLists.txt, so a new
# folder of tests, tools or benchmarks joins the build without editing its parent.
function(salon_subdirectories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# salon_add_gtest(name SOURCES ... [LIBS ...]): a GoogleTest binary whose cases run under ctest.
include(GoogleTest)
function(salon_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  salon_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=dummy")
  # The audio driver and the leak-check suppressions come from the environment (scripts/test):
  # discovered tests take only one ENVIRONMENT entry.
endfunction()
