/* Refusals that say what is wrong: a NUL inside a VM option is refused
   before any VM is made (so that a VM can be made afterwards), and a stem
   name of a megabyte is refused with only its start on standard error. */
call RxFuncAdd 'ProbeCall', 'kelvane_probe', 'ProbeCall'
call RxFuncAdd 'BsfLoadFuncs', 'Kelvane_OREXX', 'BsfLoadFuncs'
call EXPECT BsfLoadFuncs(), 0, 'BsfLoadFuncs'
call EXPECT ProbeCall('BsfLoadJava', '-Xcheck:jni', '-Dx=a'||'00'x||'b'),,
  '40 =-995', 'an option with a NUL'
call EXPECT ProbeCall('BsfLoadJava', '-Xcheck:jni', '-Dx=a'), '0 =0',,
  'a VM after the refused option'
call EXPECT BSF('invokeStatic', 'java.lang.System', 'getProperty', 'x'), 'a',,
  'the option'
call EXPECT ProbeCall('BsfQueryAllFunctions', copies('S', 1048576)),,
  '40 =-999', 'a stem of a megabyte'
call EXPECT BsfDropFuncs(), 0, 'BsfDropFuncs'
exit 0
