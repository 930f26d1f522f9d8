# Runs one Rexx program as cmake/RunRexxTest.cmake does, but checks standard
# error against the lines of PATTERNS instead of a fixed text: for output
# such as Java's stack traces, whose frames belong to the JDK. Each line is
# a regular expression that standard error must match; a line that starts
# with "!" is one that it must not match. STDOUT_PATTERNS, when given, holds
# such lines for standard output.
separate_arguments(args UNIX_COMMAND "${SCRIPT_ARGS}")
execute_process(COMMAND ${REGINA} ${SCRIPT} ${args}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
message("--- stdout\n${out}--- stderr\n${err}---")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "regina exited with ${rc}")
endif()
function(check_patterns stream text file)
  file(STRINGS ${file} patterns)
  foreach(pattern IN LISTS patterns)
    if(pattern MATCHES "^!(.*)")
      if(text MATCHES "${CMAKE_MATCH_1}")
        message(FATAL_ERROR "${stream} matches forbidden '${CMAKE_MATCH_1}'")
      endif()
    elseif(NOT text MATCHES "${pattern}")
      message(FATAL_ERROR "${stream} does not match '${pattern}'")
    endif()
  endforeach()
endfunction()

check_patterns("standard error" "${err}" ${PATTERNS})
if(STDOUT_PATTERNS)
  check_patterns("standard output" "${out}" ${STDOUT_PATTERNS})
endif()
