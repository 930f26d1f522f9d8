/* Rexx first, with the Java VM told of no folder that holds Kelvane's
   library: the program found the library itself (by the loader's path or
   REGINA_ADDON_DIR), and the VM must use that library. Usage:
   library_path.rexx folder-for-java.library.path */
parse arg folder
if RxFuncAdd('BsfLoadFuncs', 'Kelvane_OREXX', 'BsfLoadFuncs') \= 0 then do
  say 'FAIL: no library:' RxFuncErrMsg()
  exit 1
end
call BsfLoadFuncs
call BsfLoadJava '-Xcheck:jni', '-Djava.library.path='folder
say 'library path' BSF('invokeStatic', 'java.lang.System', 'getProperty', 'java.library.path')
say 'max' BSF('invokeStatic', 'java.lang.Math', 'max', 3, 4)
call BsfUnloadJava
