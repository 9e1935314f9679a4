# Runs `java` on LoadLibraryCheck with the game's library folder on java.library.path and
# -Xcheck:jni, then checks that the library loaded, that its load handler ran the start-up hook
# (the hook's debug line under the tag "main") and that checked JNI printed no warning.
# Inputs: JAVA, CLASS_PATH, LIBRARY_DIR, SANITIZE, CXX.
set(command "${JAVA}" -Xcheck:jni -Xshare:auto -XX:+UseSerialGC -XX:TieredStopAtLevel=1
  "-Djava.library.path=${LIBRARY_DIR}" -cp "${CLASS_PATH}" LoadLibraryCheck)
if(SANITIZE)
  # A sanitized library loaded into an unsanitized program needs the runtime loaded first.
  # g++ has one runtime per sanitizer; clang's address runtime holds the undefined-behaviour one.
  if(CXX MATCHES "clang")
    set(runtimes libclang_rt.asan-x86_64.so)
  else()
    set(runtimes libasan.so libubsan.so)
  endif()
  set(preload "")
  foreach(runtime ${runtimes})
    execute_process(COMMAND "${CXX}" -print-file-name=${runtime} OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${path}")
      message(FATAL_ERROR "${CXX} knows no ${runtime}: the sanitizer runtime is not installed")
    endif()
    list(APPEND preload "${path}")
  endforeach()
  string(REPLACE ";" ":" preload "${preload}")
  list(PREPEND command "${CMAKE_COMMAND}" -E env "LD_PRELOAD=${preload}")
endif()
execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
message(STATUS "java said:\n${out}${err}")

set(problems "")
if(NOT status EQUAL 0)
  string(APPEND problems "java ended with ${status}\n")
endif()
if(NOT out MATCHES "loaded libsalon\\.so")
  string(APPEND problems "the library did not load\n")
endif()
if(NOT err MATCHES "D/main: [^\n]*startupHook")
  string(APPEND problems "no start-up hook line under the tag main\n")
endif()
if("${out}${err}" MATCHES "WARNING")
  string(APPEND problems "checked JNI warned\n")
endif()
if(problems)
  message(FATAL_ERROR "${problems}")
endif()
