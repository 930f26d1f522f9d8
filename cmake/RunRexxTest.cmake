# Runs one Rexx test program; see kelvane_add_rexx_test in tests/.
separate_arguments(args UNIX_COMMAND "${SCRIPT_ARGS}")
execute_process(COMMAND ${REGINA} ${SCRIPT} ${args}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
message("--- stdout\n${out}--- stderr\n${err}---")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "regina exited with ${rc}")
endif()
if(EXPECT_STDERR)
  file(READ ${EXPECT_STDERR} expected)
  if(NOT err STREQUAL expected)
    message(FATAL_ERROR "standard error differs from ${EXPECT_STDERR}; expected:\n${expected}")
  endif()
endif()
