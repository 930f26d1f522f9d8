/* A class path among the arguments wins: CLASSPATH is set but not used. */
classPath = value('CLASSPATH', , 'ENVIRONMENT')
call EXPECT classPath \== '', 1, 'CLASSPATH is set'
call RxFuncAdd 'BsfLoadFuncs', 'Kelvane_OREXX', 'BsfLoadFuncs'
call EXPECT BsfLoadFuncs(), 0, 'BsfLoadFuncs'
given = classPath':/kelvane/not/there.jar'
call EXPECT BsfLoadJava('-Xcheck:jni', '-Djava.class.path='given), 0, 'BsfLoadJava'
call EXPECT BSF('invokeStatic', 'java.lang.System', 'getProperty', 'java.class.path'),,
  given, 'the class path is the argument alone'
call EXPECT BsfUnloadJava(), 0, 'BsfUnloadJava'
exit 0
