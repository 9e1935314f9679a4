# Runs `java` on LoadLibraryCheck with the game's library folder on java.library.path and
# -Xcheck:jni, then checks that the library loaded, that its load handler ran the start-up hook
# (the hook's debug line under the tag "main") and that checked JNI printed no warning.
# Inputs: JAVA, CLASS_PATH, LIBRARY_DIR, SANITIZE, CXX.
set(command "${JAVA}" -Xcheck:jni -Xshare:auto -XX:+UseSerialGC -XX:TieredStopAtLevel=1
  "-Djava.library.path=${LIBRARY_DIR}" -cp "${CLASS_PATH}" LoadLibraryCheck)
if(SANITIZE)
  # A sanitized library loaded into an unsanitized program needs the runtime loaded first.
  execute_process(COMMAND "${CXX}" -print-file-name=libasan.so OUTPUT_VARIABLE asan OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND "${CXX}" -print-file-name=libubsan.so OUTPUT_VARIABLE ubsan OUTPUT_STRIP_TRAILING_WHITESPACE)
  list(PREPEND command "${CMAKE_COMMAND}" -E env "LD_PRELOAD=${asan}:${ubsan}")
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
