/* A Java side whose native methods cannot be bound into the VM that this
   program creates: BsfLoadJava fails at once, saying which class and why,
   where a Java side that loads the library itself would only fail at the
   first BSF call. The arguments: the class path and the code expected. */
parse arg classPath code
call RxFuncAdd 'ProbeCall', 'kelvane_probe', 'ProbeCall'
call RxFuncAdd 'BsfLoadFuncs', 'Kelvane_OREXX', 'BsfLoadFuncs'
call EXPECT BsfLoadFuncs(), 0, 'BsfLoadFuncs'
call EXPECT ProbeCall('BsfLoadJava', '-Xcheck:jni', '-Djava.class.path='classPath),,
  '40 ='code, 'BsfLoadJava with a Java side it cannot bind'
call EXPECT BsfInvokedBy(), 2, 'BsfInvokedBy: the VM stays'
call EXPECT ProbeCall('BSF', 'invokeStatic', 'java.lang.Math', 'abs', -1), '40 =0',,
  'no peer'
call EXPECT ProbeCall('BsfUnloadJava'), '40 =-998', 'nothing to unload'
call EXPECT BsfDropFuncs(), 0, 'BsfDropFuncs destroys the VM'
exit 0
