/* BsfLoadJava finds Java and our jars with nothing set up: no JAVA_HOME, and
   a PATH whose java is a link. Argument: the VM options, separated by
   commas, then "|" and the class path the VM must end up with. The jars are
   found next to the library (the build tree) or in /usr/share/java. */
parse arg options '|' want
call = 'rc = BsfLoadJava('
do while options \== ''
  parse var options option ',' options
  call = call || "'"option"',"
end
call = strip(call, 'T', ',') || ')'
call RxFuncAdd 'BsfLoadFuncs', 'Kelvane_OREXX', 'BsfLoadFuncs'
call EXPECT BsfLoadFuncs(), 0, 'BsfLoadFuncs'
call EXPECT value('JAVA_HOME', , 'ENVIRONMENT'), '', 'JAVA_HOME is not set'
interpret call
call EXPECT rc, 0, 'BsfLoadJava'
call EXPECT BSF('invokeStatic', 'java.lang.System', 'getProperty', 'java.class.path'),,
  strip(want), 'the class path'
/* BSF works, so the Java side found the library and the BSF classes. */
call EXPECT BSF('invokeStatic', 'java.lang.Math', 'abs', -3), 3, 'a BSF call'
call EXPECT BsfUnloadJava(), 0, 'BsfUnloadJava'
exit 0
