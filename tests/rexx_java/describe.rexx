/* With descriptions on, as at load, a Java exception in BSF is described on
   standard error; with them off, it is not. */
call RxFuncAdd 'BsfLoadFuncs', 'Kelvane_OREXX', 'BsfLoadFuncs'
call EXPECT BsfLoadFuncs(), 0, 'BsfLoadFuncs'
call EXPECT BsfLoadJava('-Xcheck:jni'), 0, 'BsfLoadJava'
call EXPECT BsfShowErrorMessage(), 1, 'descriptions are on at load'
call EXPECT TRY("BSF('invokeStatic', 'java.lang.Integer', 'parseInt', 'described')"), 40,,
  'a failure with descriptions on'
call EXPECT BsfShowErrorMessage(0), 0, 'descriptions off'
call EXPECT TRY("BSF('invokeStatic', 'java.lang.Integer', 'parseInt', 'silent')"), 40,,
  'a failure with descriptions off'
call EXPECT BsfUnloadJava(), 0, 'BsfUnloadJava'
exit 0
