/* Neither the loader's path nor JAVA_HOME nor PATH leads to libjvm.so (nor
   does the system's default Java, which this machine lacks). */
call RxFuncAdd 'ProbeCall', 'kelvane_probe', 'ProbeCall'
call RxFuncAdd 'BsfLoadFuncs', 'Kelvane_OREXX', 'BsfLoadFuncs'
call EXPECT BsfLoadFuncs(), 0, 'BsfLoadFuncs'
call EXPECT ProbeCall('BsfLoadJava', '-Xcheck:jni'), '40 =-992', 'no libjvm.so'
call EXPECT BsfInvokedBy(), 0, 'no VM became known'
call EXPECT ProbeCall('BsfLoadJava'), '40 =-992', 'BsfLoadJava may be called again'
call EXPECT ProbeCall('BsfUnloadJava'), '40 =-999', 'no VM to unload'
exit 0
