/* Java failures whose text is missing: an exception whose toString() gives
   null, and one whose toString() throws. BSF_ERROR_MESSAGE keeps what it
   had and the code stays 40; the second failure is described on standard
   error although descriptions are off, since nothing else tells of it. */
call RxFuncAdd 'ProbeCall', 'kelvane_probe', 'ProbeCall'
call RxFuncAdd 'BsfLoadFuncs', 'Kelvane_OREXX', 'BsfLoadFuncs'
call EXPECT BsfLoadFuncs(), 0, 'BsfLoadFuncs'
call EXPECT BsfLoadJava('-Xcheck:jni'), 0, 'BsfLoadJava with the faulty peer'
call EXPECT BsfShowErrorMessage(0), 0, 'exception descriptions off'
call EXPECT BSF('anything'), 'fine', 'the faulty peer answers'

BSF_ERROR_MESSAGE = 'before'
call EXPECT ProbeCall('BSF', 'nullText'), '40 novalue', 'toString() gives null'
call EXPECT BSF_ERROR_MESSAGE, 'before', 'BSF_ERROR_MESSAGE unchanged by a null text'
call EXPECT ProbeCall('BSF', 'throwingText'), '40 novalue', 'toString() throws'
call EXPECT BSF_ERROR_MESSAGE, 'before', 'BSF_ERROR_MESSAGE unchanged by a throwing toString'
call EXPECT TRY("BSF('nullText')"), 40, 'error 40 for the program'

call EXPECT ProbeCall('BSF', 'nul'), '0 =before' || '00'x || 'after', 'a result keeps its NUL'
call EXPECT BSF('anything'), 'fine', 'BSF still works after all that'
call EXPECT BsfUnloadJava(), 0, 'BsfUnloadJava'
exit 0
