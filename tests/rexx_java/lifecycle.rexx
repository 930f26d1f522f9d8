/* The whole life of a VM that a Rexx program creates: BsfLoadJava with the
   class path from CLASSPATH, the VM in use, BsfUnloadJava, and what every
   function says once it is gone. */
call RxFuncAdd 'ProbeCall', 'kelvane_probe', 'ProbeCall'
call RxFuncAdd 'BsfLoadFuncs', 'Kelvane_OREXX', 'BsfLoadFuncs'
call EXPECT BsfLoadFuncs(), 0, 'BsfLoadFuncs'
call EXPECT BsfInvokedBy(), 0, 'BsfInvokedBy before the VM'
call EXPECT BsfLoadJava('-Xcheck:jni'), 0, 'BsfLoadJava'
call EXPECT BsfInvokedBy(), 2, 'BsfInvokedBy with a VM made by Rexx'
call EXPECT ProbeCall('BsfLoadJava', '-Xcheck:jni'), '40 =-999',,
  'a second BsfLoadJava, without a message'

classPath = value('CLASSPATH', , 'ENVIRONMENT')
call EXPECT BSF('invokeStatic', 'java.lang.System', 'getProperty', 'java.class.path'),,
  classPath, 'the class path is CLASSPATH'
call EXPECT BSF('invokeStatic', 'java.lang.Math', 'max', 3, 4), 4, 'BSF works'

/* BsfAttachToTID and BsfDetach on the thread that owns the root context:
   the root is never detached, and a count of uses stays with it. */
tid = BsfGetTID()
call EXPECT BsfAttachToTID(tid), 1, 'attaching the root thread to itself'
call EXPECT BsfAttachToTID('not a number'), 1, 'a text that is no number names this thread'
call EXPECT BsfAttachToTID(12345), 0, 'an id without a context'
call EXPECT BsfDetach(), 0, 'the root is not detached'
call EXPECT BsfDetach(), 0, 'nor the second time'
call EXPECT BsfDetach(), 0, 'nor once the count is back'
call EXPECT BSF('invokeStatic', 'java.lang.Math', 'max', 5, 6), 6, 'BSF still works'

call EXPECT BsfUnloadJava(), 0, 'BsfUnloadJava'
call EXPECT BsfInvokedBy(), 0, 'BsfInvokedBy after the teardown'
call EXPECT ProbeCall('BsfUnloadJava'), '40 =-999', 'a second BsfUnloadJava'
call EXPECT ProbeCall('BSF', 'invokeStatic', 'java.lang.Math', 'max', 3, 4), '40 =0',,
  'BSF without a VM'
call EXPECT ProbeCall('BsfAttachToTID', tid), '0 =0', 'nothing to attach to'
call EXPECT ProbeCall('BsfDetach'), '0 =0', 'nothing to detach'
call EXPECT BsfDropFuncs(), 0, 'BsfDropFuncs without a VM'
exit 0
