# Runs one Rexx program as cmake/RunRexxTest.cmake does, but checks standard
# error against the lines of PATTERNS instead of a fixed text: for output
# such as Java's stack traces, whose frames belong to the JDK. Each line is
# a regular expression that standard error must match; a line that starts
# with "!" is one that it must not match.
separate_arguments(args UNIX_COMMAND "${SCRIPT_ARGS}")
execute_process(COMMAND ${REGINA} ${SCRIPT} ${args}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
message("--- stdout\n${out}--- stderr\n${err}---")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "regina exited with ${rc}")
endif()
file(STRINGS ${PATTERNS} patterns)
foreach(pattern IN LISTS patterns)
  if(pattern MATCHES "^!(.*)")
    if(err MATCHES "${CMAKE_MATCH_1}")
      message(FATAL_ERROR "standard error matches forbidden '${CMAKE_MATCH_1}'")
    endif()
  elseif(NOT err MATCHES "${pattern}")
    message(FATAL_ERROR "standard error does not match '${pattern}'")
  endif()
endforeach()
