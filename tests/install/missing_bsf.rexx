/* A kelvane.jar without BSF's classes at hand (a copy that has no manifest
   naming bsf.jar, and the class path names it alone): BsfLoadJava says which
   class and jar are missing and refuses, instead of reporting success and
   leaving BSF to fail later. Argument: the jar. */
parse arg jar
call RxFuncAdd 'ProbeCall', 'kelvane_probe', 'ProbeCall'
call RxFuncAdd 'BsfLoadFuncs', 'Kelvane_OREXX', 'BsfLoadFuncs'
call EXPECT BsfLoadFuncs(), 0, 'BsfLoadFuncs'
call EXPECT ProbeCall('BsfLoadJava', '-Xcheck:jni', '-Djava.class.path='jar),,
  '40 =-994', 'BsfLoadJava without bsf.jar'
call EXPECT BsfInvokedBy(), 2, 'the VM stays'
call EXPECT BsfDropFuncs(), 0, 'BsfDropFuncs destroys it'
exit 0
