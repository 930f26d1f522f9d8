/* Only the exact prefix -Djava.class.path= names the class path: a property
   spelled in another case is an ordinary one, and CLASSPATH is appended
   after it. Empty and omitted arguments do not reach the VM, which would
   refuse an empty option. */
classPath = value('CLASSPATH', , 'ENVIRONMENT')
call RxFuncAdd 'BsfLoadFuncs', 'Kelvane_OREXX', 'BsfLoadFuncs'
call EXPECT BsfLoadFuncs(), 0, 'BsfLoadFuncs'
call EXPECT BsfLoadJava('', '-Xcheck:jni', , '-Djava.Class.Path=other', ''), 0, 'BsfLoadJava'
call EXPECT BSF('invokeStatic', 'java.lang.System', 'getProperty', 'java.class.path'),,
  classPath, 'the class path is CLASSPATH'
call EXPECT BSF('invokeStatic', 'java.lang.System', 'getProperty', 'java.Class.Path'),,
  'other', 'the other spelling is a property of its own'
call EXPECT BsfUnloadJava(), 0, 'BsfUnloadJava'
exit 0
