/* Java failures whose text is missing: an exception whose toString() gives
   null, and one whose toString() throws (as at the bottom of a recursion
   that has spent the Java stack). BSF_ERROR_MESSAGE says that the text is
   missing and the code stays 40; with descriptions off, standard error
   stays quiet. */
call RxFuncAdd 'ProbeCall', 'kelvane_probe', 'ProbeCall'
call RxFuncAdd 'BsfLoadFuncs', 'Kelvane_OREXX', 'BsfLoadFuncs'
call EXPECT BsfLoadFuncs(), 0, 'BsfLoadFuncs'
call EXPECT BsfLoadJava('-Xcheck:jni'), 0, 'BsfLoadJava with the faulty peer'
call EXPECT BsfShowErrorMessage(0), 0, 'exception descriptions off'
call EXPECT BSF('anything'), 'fine', 'the faulty peer answers'

BSF_ERROR_MESSAGE = 'before'
call EXPECT ProbeCall('BSF', 'nullText'), '40 novalue', 'toString() gives null'
missing = 'Java threw an exception whose text could not be had (its toString()',
  'failed, as it does when the Java stack is spent)'
call EXPECT BSF_ERROR_MESSAGE, missing, 'BSF_ERROR_MESSAGE says a null text was had'
call EXPECT ProbeCall('BSF', 'throwingText'), '40 novalue', 'toString() throws'
call EXPECT BSF_ERROR_MESSAGE, missing, 'BSF_ERROR_MESSAGE says toString() threw'
call EXPECT TRY("BSF('nullText')"), 40, 'error 40 for the program'

call EXPECT ProbeCall('BSF', 'nul'), '0 =before' || '00'x || 'after', 'a result keeps its NUL'
call EXPECT BSF('anything'), 'fine', 'BSF still works after all that'
call EXPECT BsfUnloadJava(), 0, 'BsfUnloadJava'
exit 0
