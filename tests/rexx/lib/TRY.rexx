/* TRY(expression)
   Evaluates a function call and returns "code result": code 0 with the
   call's result, or the number of the error that the call raised (40 for an
   incorrect call) with no result. Registrations are per thread, so the
   caller's functions are visible here. */
parse arg expression
signal on syntax name failed
interpret 'value = ' expression
return '0' value
failed:
return rc
