# Runs one Rexx test program; see kelvane_add_rexx_test in tests/.
#
# EXPECT_STDERR names a file that standard error must equal exactly.
# STDERR_PATTERNS and STDOUT_PATTERNS name files of regular expressions, one
# a line, for output such as Java's stack traces whose frames belong to the
# JDK: the stream must match each line, and must not match a line that
# starts with "!". EXPECT_RC is the exit code the program must end with
# (0 when not given), for programs that the Java VM or a signal ends.
separate_arguments(args UNIX_COMMAND "${SCRIPT_ARGS}")
execute_process(COMMAND ${REGINA} ${SCRIPT} ${args}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
message("--- stdout\n${out}--- stderr\n${err}---")
if(NOT EXPECT_RC)
  set(EXPECT_RC 0)
endif()
if(NOT rc STREQUAL EXPECT_RC)
  message(FATAL_ERROR "regina exited with ${rc}, not ${EXPECT_RC}")
endif()

if(EXPECT_STDERR)
  file(READ ${EXPECT_STDERR} expected)
  if(NOT err STREQUAL expected)
    message(FATAL_ERROR "standard error differs from ${EXPECT_STDERR}; expected:\n${expected}")
  endif()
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

if(STDERR_PATTERNS)
  check_patterns("standard error" "${err}" ${STDERR_PATTERNS})
endif()
if(STDOUT_PATTERNS)
  check_patterns("standard output" "${out}" ${STDOUT_PATTERNS})
endif()
