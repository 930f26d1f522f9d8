/* Rexx first: a script that Java runs nested in this program's run may not
   tear the VM down: BsfUnloadJava and BsfDropFuncs refuse, and the
   functions stay registered. Afterwards the VM and this thread's context
   are intact. */
call RxFuncAdd 'ProbeCall', 'kelvane_probe', 'ProbeCall'
call RxFuncAdd 'BsfLoadFuncs', 'Kelvane_OREXX', 'BsfLoadFuncs'
call EXPECT BsfLoadFuncs(), 0, 'BsfLoadFuncs'
call EXPECT BsfLoadJava('-Xcheck:jni'), 0, 'BsfLoadJava'
nested = "unload = ProbeCall('BsfUnloadJava');",
  "drop = ProbeCall('BsfDropFuncs');",
  "return unload '|' drop '|' BSF('invokeStatic', 'java.lang.Integer', 'parseInt', '7')"
call EXPECT BSF('invokeStatic', 'org.telvix.bsf.engines.rexx.host.NestedRuns', 'run', nested),,
  '40 =-996 | 40 =-996 | 7', 'both teardowns refused in the nested run'
call EXPECT RxFuncQuery('BSF'), 0, 'BSF still registered'
call EXPECT BSF('invokeStatic', 'java.lang.Integer', 'parseInt', '8'), 8, 'BSF on the same VM'
call EXPECT BsfUnloadJava(), 0, 'BsfUnloadJava outside the nested run'
exit 0
