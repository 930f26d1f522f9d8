/* A VM from a Java home that is not where Debian keeps its JDKs, named by
   JAVA_HOME, whose java.library.path does not lead to the library: the
   library is in the process already, so its native methods are bound into
   the VM with no setting, and BSF works. The program's argument is a
   native library for a restricted method (System.load), which a VM of 22
   or later lets run without a warning, since BsfLoadJava gives the class
   path native access. Standard error stays empty. */
parse arg probeLibrary
if value('JAVA_HOME', , 'ENVIRONMENT') = '' then do
  say 'SKIP: no such Java home on this machine'
  exit 0
end
call RxFuncAdd 'ProbeCall', 'kelvane_probe', 'ProbeCall'
call RxFuncAdd 'BsfLoadFuncs', 'Kelvane_OREXX', 'BsfLoadFuncs'
call EXPECT BsfLoadFuncs(), 0, 'BsfLoadFuncs'
call EXPECT BsfLoadJava('-Xcheck:jni', '-Djava.library.path=/kelvane/nowhere'), 0,,
  'BsfLoadJava'
call EXPECT BSF('invokeStatic', 'java.lang.System', 'getProperty', 'java.library.path'),,
  '/kelvane/nowhere', 'the library is not on java.library.path'
call EXPECT BSF('invokeStatic', 'java.lang.Math', 'max', 3, 4), 4, 'BSF works'
call BSF 'invokeStatic', 'java.lang.System', 'load', probeLibrary
call EXPECT BsfUnloadJava(), 0, 'BsfUnloadJava'
call EXPECT BsfDropFuncs(), 0, 'BsfDropFuncs'
exit 0
