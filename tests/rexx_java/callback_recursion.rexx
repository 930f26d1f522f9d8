/* A recursion through a Rexx routine behind a Java interface, from a
   program that started Java itself: each level's routine calls the proxy
   again through BSF. The program runs on the process's main thread, whose
   stack Java would let it use only in part. Both a shallow and a 10,000-deep
   recursion come back with their depth, and what the deepest level made
   under a fresh name is released when its call returns, as it is for a
   routine that runs on the program's own thread. */
call RxFuncAdd 'BsfLoadFuncs', 'Kelvane_OREXX', 'BsfLoadFuncs'
call EXPECT BsfLoadFuncs(), 0, 'BsfLoadFuncs'
call EXPECT BsfLoadJava('-Xcheck:jni'), 0, 'BsfLoadJava'
call BsfShowErrorMessage 0
call BSF 'registerBean', 'deepest', 'java.util.concurrent.atomic.AtomicReference'
routine = 'parse arg method, self, n;',
  'if n > 0 then return 1 + BSF("invoke", self, "apply", self, n - 1);',
  'made = BSF("registerBean", "", "java.lang.StringBuilder", "made at the bottom");',
  'call BSF "invoke", "deepest", "set", "name" made;',
  'return 0'
proxy = BSF('createProxy', 'source', routine, 'java.util.function.BiFunction')
signal on syntax
do i = 1 to 2
  depth = word(3 10000, i)
  call EXPECT BSF('invoke', proxy, 'apply', proxy, depth), depth, 'a recursion' depth 'levels deep'
  made = subword(BSF('invoke', 'deepest', 'get'), 2)
  call BSF 'lookupBean', made
  call EXPECT symbol('RESULT'), 'LIT', 'the bean' made 'of the deepest of' depth 'levels is released'
end
call EXPECT BsfUnloadJava(), 0, 'BsfUnloadJava'
exit 0
syntax:
say 'FAIL: error' rc 'on line' sigl':' BSF_ERROR_MESSAGE
exit 1
