# Runs the installed kelvane.jar as a program (java -jar) with the Java of
# JAVA_HOME, whose java.library.path leads nowhere, on SCRIPT: the jar must
# find the installed library by itself, and the script must print EXPECTED
# and nothing else, on either stream.
if(JAVA_HOME STREQUAL "")
  message("SKIP: no such Java home on this machine")
  return()
endif()
execute_process(
  COMMAND ${JAVA_HOME}/bin/java -Xcheck:jni -Djava.library.path=/kelvane/nowhere
          -jar ${JAR} ${SCRIPT}
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
message("--- stdout\n${out}--- stderr\n${err}---")
if(NOT rc STREQUAL "0")
  message(FATAL_ERROR "FAIL: java -jar exited with ${rc}")
endif()
if(NOT out STREQUAL "${EXPECTED}\n" OR NOT err STREQUAL "")
  message(FATAL_ERROR "FAIL: expected only '${EXPECTED}' on standard output")
endif()
