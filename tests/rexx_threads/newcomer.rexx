/* A Rexx thread that has never attached: BSF refuses it as not attached,
   whatever thread ran before it under the same id. Returns the error that
   BSF raised and the message it left. */
call RxFuncAdd 'BsfLoadFuncs', 'Kelvane_OREXX', 'BsfLoadFuncs'
call EXPECT BsfLoadFuncs(), 0, 'newcomer: BsfLoadFuncs'
BSF_ERROR_MESSAGE = ''
raised = Raised("BSF('invokeStatic', 'java.lang.Math', 'abs', -1)")
return raised BSF_ERROR_MESSAGE

/* The number of the error that evaluating `expression` raised, or 0. Not a
   procedure, so that BSF_ERROR_MESSAGE lands among the caller's variables. */
Raised:
  signal on syntax name RaisedError
  interpret 'raisedValue =' arg(1)
  return 0
RaisedError:
  return rc
