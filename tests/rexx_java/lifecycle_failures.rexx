/* BsfLoadJava and BsfUnloadJava when the VM cannot be created, in one
   process and in this order: an option the VM refuses, and every later
   attempt, which HotSpot would answer with a VM built from the first
   attempt's half state. */
call RxFuncAdd 'ProbeCall', 'kelvane_probe', 'ProbeCall'
call RxFuncAdd 'BsfLoadFuncs', 'Kelvane_OREXX', 'BsfLoadFuncs'
call EXPECT BsfLoadFuncs(), 0, 'BsfLoadFuncs'

/* The VM refuses the option: no VM, but BsfInvokedBy says 2 all the same. */
call EXPECT ProbeCall('BsfLoadJava', '-Xcheck:jni', '-XX:+KelvaneNoSuchOption'),,
  '40 =-995', 'an option the VM does not know'
call EXPECT BsfInvokedBy(), 2, 'BsfInvokedBy after a failed creation'
call EXPECT ProbeCall('BsfUnloadJava'), '40 =-999', 'no VM to unload after -995'

/* Good options now: refused, with the reason, and still no VM. */
call EXPECT ProbeCall('BsfLoadJava', '-Xcheck:jni'), '40 =-995',,
  'BsfLoadJava after a failed creation'
call EXPECT ProbeCall('BsfUnloadJava'), '40 =-999', 'still no VM to unload'
call EXPECT ProbeCall('BsfLoadJava', '-Xcheck:jni'), '40 =-995',,
  'BsfLoadJava refused again'
call EXPECT BsfDropFuncs(), 0, 'BsfDropFuncs without a VM'
exit 0
