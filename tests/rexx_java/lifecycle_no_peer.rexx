/* Java cannot load the library (its java.library.path leads nowhere), so
   createInterface4Rexx fails and this thread gets no peer. BsfLoadJava still
   reports success, as the Java side's outcome is not its to judge, but the
   failure is described on standard error instead of being left pending on
   a thread that no Java frame will ever clear. */
call RxFuncAdd 'ProbeCall', 'kelvane_probe', 'ProbeCall'
call RxFuncAdd 'BsfLoadFuncs', 'Kelvane_OREXX', 'BsfLoadFuncs'
call EXPECT BsfLoadFuncs(), 0, 'BsfLoadFuncs'
call EXPECT ProbeCall('BsfLoadJava', '-Xcheck:jni', '-Djava.library.path=/kelvane/nowhere'),,
  '0 =0', 'BsfLoadJava with a Java side that cannot load the library'
call EXPECT ProbeCall('BSF', 'invokeStatic', 'java.lang.Math', 'abs', -1), '40 =0',,
  'no peer, so nobody is registered'
call EXPECT ProbeCall('BsfUnloadJava'), '40 =-998', 'nothing to unload'
call EXPECT BsfDropFuncs(), 0, 'BsfDropFuncs destroys the VM'
exit 0
