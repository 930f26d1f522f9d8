/* A VM whose class path lacks our classes, the VM left behind by that, and
   the one VM a process may ever have. */
call RxFuncAdd 'ProbeCall', 'kelvane_probe', 'ProbeCall'
call RxFuncAdd 'BsfLoadFuncs', 'Kelvane_OREXX', 'BsfLoadFuncs'
call EXPECT BsfLoadFuncs(), 0, 'BsfLoadFuncs'
call EXPECT value('CLASSPATH', , 'ENVIRONMENT'), '', 'CLASSPATH is absent'

/* The class path names a kelvane.jar, so nothing is added to it, but there
   is no such file and so none of our classes. The VM stays. */
call EXPECT ProbeCall('BsfLoadJava', '', '-Xcheck:jni', ,,
  '-Djava.class.path=/kelvane/not/there/kelvane.jar'), '40 =-994',,
  'a class path without our classes'
call EXPECT BsfInvokedBy(), 2, 'BsfInvokedBy after -994'
call EXPECT ProbeCall('BsfLoadJava', '-Xcheck:jni'), '40 =-999',,
  'a second BsfLoadJava while the VM exists, silently'
call EXPECT ProbeCall('BsfUnloadJava'), '40 =-998', 'nobody registered: nothing to unload'
BSF_ERROR_MESSAGE = 'untouched'
call EXPECT ProbeCall('BSF', 'x'), '40 =0', 'BSF with a VM but an empty registry'
call EXPECT BSF_ERROR_MESSAGE, 'untouched', 'that BSF leaves BSF_ERROR_MESSAGE alone'

/* BsfDropFuncs destroys the VM; no other VM can be made in this process,
   and BsfLoadJava says so without harm. */
call EXPECT BsfDropFuncs(), 0, 'BsfDropFuncs with a VM'
call RxFuncAdd 'BsfLoadFuncs', 'Kelvane_OREXX', 'BsfLoadFuncs'
call EXPECT BsfLoadFuncs(), 0, 'BsfLoadFuncs again'
call EXPECT BsfInvokedBy(), 0, 'BsfInvokedBy after the teardown'
call EXPECT ProbeCall('BsfLoadJava', '-Xcheck:jni'), '40 =-995',,
  'a second VM in one process'
exit 0
