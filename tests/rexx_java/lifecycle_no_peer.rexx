/* The Java side fails while it sets up: createInterface4Rexx throws (a
   stand-in Java4Rexx ahead of the real jar, whose argument is its path),
   after BsfLoadJava bound the native methods, so this thread gets no peer.
   BsfLoadJava still reports success, as the Java side's outcome is not its
   to judge, but the failure is described on standard error instead of
   being left pending on a thread that no Java frame will ever clear. */
parse arg throwingJar
call RxFuncAdd 'ProbeCall', 'kelvane_probe', 'ProbeCall'
call RxFuncAdd 'BsfLoadFuncs', 'Kelvane_OREXX', 'BsfLoadFuncs'
call EXPECT BsfLoadFuncs(), 0, 'BsfLoadFuncs'
classPath = throwingJar':'value('CLASSPATH', , 'ENVIRONMENT')
call EXPECT ProbeCall('BsfLoadJava', '-Xcheck:jni', '-Djava.class.path='classPath),,
  '0 =0', 'BsfLoadJava with a Java side that fails to set up'
call EXPECT ProbeCall('BSF', 'invokeStatic', 'java.lang.Math', 'abs', -1), '40 =0',,
  'no peer, so nobody is registered'
call EXPECT ProbeCall('BsfUnloadJava'), '40 =-998', 'nothing to unload'
call EXPECT BsfDropFuncs(), 0, 'BsfDropFuncs destroys the VM'
exit 0
