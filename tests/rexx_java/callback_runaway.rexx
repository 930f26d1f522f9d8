/* A recursion through a Rexx routine behind a Java interface that never
   ends, from a program that started Java itself. It goes on until Java's
   stack is spent: the innermost levels learn so in BSF_ERROR_MESSAGE, each
   level's routine then returns no value, so each level above it sees its
   BSF call fail with error 40, down to the program. Nothing reaches the
   standard error stream under BsfShowErrorMessage 0, and Java still works
   afterwards. */
call RxFuncAdd 'BsfLoadFuncs', 'Kelvane_OREXX', 'BsfLoadFuncs'
call EXPECT BsfLoadFuncs(), 0, 'BsfLoadFuncs'
call EXPECT BsfLoadJava('-Xcheck:jni'), 0, 'BsfLoadJava'
call BsfShowErrorMessage 0
routine = 'parse arg method, self, n; signal on syntax;',
  'return BSF("invoke", self, "applyAsInt", self, n + 1);',
  'syntax: if pos("returned no value", BSF_ERROR_MESSAGE) = 0 then',
  'say "level" n "error" rc":" BSF_ERROR_MESSAGE; return'
proxy = BSF('createProxy', 'source', routine, 'java.util.function.ToIntBiFunction')
signal on syntax name unwound
call BSF 'invoke', proxy, 'applyAsInt', proxy, 1
say 'FAIL: the recursion came back with' result
exit 1
unwound:
call EXPECT rc, 40, 'the program sees error 40'
call EXPECT pos('returned no value', BSF_ERROR_MESSAGE) > 0, 1,,
  'the program learns that the routine failed:' BSF_ERROR_MESSAGE
signal off syntax
call EXPECT BSF('invokeStatic', 'java.lang.Math', 'max', 3, 4), 4, 'Java still works'
call EXPECT BsfUnloadJava(), 0, 'BsfUnloadJava'
exit 0
