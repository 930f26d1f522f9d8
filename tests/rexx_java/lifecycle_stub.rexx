/* A class path whose Java4Rexx lacks createInterface4Rexx. The stub jar's
   path is the program's argument. */
parse arg stubJar
call RxFuncAdd 'ProbeCall', 'kelvane_probe', 'ProbeCall'
call RxFuncAdd 'BsfLoadFuncs', 'Kelvane_OREXX', 'BsfLoadFuncs'
call EXPECT BsfLoadFuncs(), 0, 'BsfLoadFuncs'
call EXPECT ProbeCall('BsfLoadJava', '-Xcheck:jni', '-Djava.class.path='stubJar),,
  '40 =-993', 'Java4Rexx without createInterface4Rexx'
call EXPECT BsfInvokedBy(), 2, 'BsfInvokedBy after -993'
call EXPECT ProbeCall('BsfUnloadJava'), '40 =-998', 'nothing to unload after -993'
call EXPECT BsfDropFuncs(), 0, 'BsfDropFuncs destroys the VM'
exit 0
