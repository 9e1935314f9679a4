# salon_e2e_tests(SCRIPT file PREFIX name WORK folder [TIMEOUT s] [STAGE stage]
#                 [SKIP_RETURN_CODE n] [EXCLUDE cases...] ARGS options...)
# One ctest per case of an end-to-end checker, named <PREFIX>_<case>. The cases come from the
# checker itself (`--list`, the table its salon_e2e.main is given), so a case added there is a test
# without an edit here; the checker is a configure dependency for that reason. Each test runs
# `SCRIPT ARGS... --work <WORK> --case <case>` in this folder's build folder, where `<case>` in
# WORK stands for the case's name. STAGE is the stage the stage runner starts at. EXCLUDE leaves
# out cases that are no ctest (one that writes the README's pictures, one that needs a program
# this build does not make).
function(salon_e2e_tests)
  cmake_parse_arguments(ARG "" "SCRIPT;PREFIX;WORK;TIMEOUT;STAGE;SKIP_RETURN_CODE" "EXCLUDE;ARGS" ${ARGN})
  set(script ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_SCRIPT})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${script})
  execute_process(COMMAND /usr/bin/python3 ${script} --list
    OUTPUT_VARIABLE cases OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE listed ERROR_VARIABLE why)
  if(NOT listed EQUAL 0 OR cases STREQUAL "")
    message(FATAL_ERROR "${ARG_SCRIPT} --list gave no cases: ${why}")
  endif()
  foreach(excluded IN LISTS ARG_EXCLUDE)
    if(NOT excluded IN_LIST cases)
      message(FATAL_ERROR "${ARG_SCRIPT} has no case \"${excluded}\" to leave out")
    endif()
  endforeach()
  list(REMOVE_ITEM cases ${ARG_EXCLUDE})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set(environment "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp")
  if(ARG_STAGE)
    list(APPEND environment "SALON_RUNNER_STAGE=${ARG_STAGE}")
  endif()
  foreach(case IN LISTS cases)
    string(REPLACE "<case>" "${case}" work "${ARG_WORK}")
    add_test(NAME ${ARG_PREFIX}_${case}
      COMMAND /usr/bin/python3 ${script} ${ARG_ARGS} --work ${CMAKE_CURRENT_BINARY_DIR}/${work} --case ${case})
    set_tests_properties(${ARG_PREFIX}_${case} PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${environment}")
    if(ARG_SKIP_RETURN_CODE)
      set_tests_properties(${ARG_PREFIX}_${case} PROPERTIES SKIP_RETURN_CODE ${ARG_SKIP_RETURN_CODE})
    endif()
  endforeach()
endfunction()
