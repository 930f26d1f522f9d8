/* The package before any Java VM: registering it, its two queries with their
   stems, dropping it, registrations that fail, and what the functions that
   need Java answer while there is none. ProbeCall reports the code and the
   result text that error 40 hides. */
call RxFuncAdd 'ProbeCall', 'kelvane_probe', 'ProbeCall'
call RxFuncAdd 'BsfLoadFuncs', 'Kelvane_OREXX', 'BsfLoadFuncs'
call EXPECT BsfLoadFuncs(), 0, 'BsfLoadFuncs registers the package'

ordered = 'BSF BsfAttachToTID BsfDetach BsfDropFuncs BsfGetTID BsfInvokedBy',
  'BsfLoadFuncs BsfLoadJava BsfQueryAllFunctions BsfQueryRegisteredFunctions',
  'BsfShowErrorMessage BsfUnloadJava BsfVersion'
java9 = 'BSF BsfAttachToTID BsfDetach BsfGetTID BsfInvokedBy',
  'BsfQueryAllFunctions BsfQueryRegisteredFunctions BsfShowErrorMessage',
  'BsfVersion'

/* Both queries, with every way of naming the stem. Each case: the call, the
   stem its variables get (as a Rexx program writes it), the names expected. */
long244 = 'S'copies('X', 243)
i = 0
i = i + 1; q.i = 'BsfQueryAllFunctions()';                s.i = 'BSFQUERYALLFUNCTIONS.'; n.i = ordered
i = i + 1; q.i = 'BsfQueryAllFunctions("fn.")';           s.i = 'FN.';  n.i = ordered
i = i + 1; q.i = 'BsfQueryAllFunctions("fn")';            s.i = 'FN';   n.i = ordered
i = i + 1; q.i = 'BsfQueryAllFunctions("")';              s.i = 'BSFQUERYALLFUNCTIONS.'; n.i = ordered
i = i + 1; q.i = 'BsfQueryAllFunctions(, "ignored.")';    s.i = 'BSFQUERYALLFUNCTIONS.'; n.i = ordered
i = i + 1; q.i = 'BsfQueryAllFunctions("mixed.Case", "x")'; s.i = 'MIXED.CASE'; n.i = ordered
i = i + 1; q.i = 'BsfQueryAllFunctions(long244)';         s.i = translate(long244); n.i = ordered
i = i + 1; q.i = 'BsfQueryRegisteredFunctions()';         s.i = 'BSFQUERYREGISTEREDFUNCTIONS.'; n.i = ordered
i = i + 1; q.i = 'BsfQueryRegisteredFunctions("reg.")';   s.i = 'REG.'; n.i = ordered
i = i + 1; q.i = 'BsfQueryRegisteredFunctions("reg")';    s.i = 'REG';  n.i = ordered
i = i + 1; q.i = 'BsfQueryRegisteredFunctions(long244)';  s.i = translate(long244); n.i = ordered
q.0 = i
do i = 1 to q.0
  interpret 'code = ' q.i
  call EXPECT code, 0, q.i 'returns 0'
  call EXPECT value(s.i'0'), words(n.i), q.i 'sets the count' s.i'0'
  do k = 1 to words(n.i)
    call EXPECT value(s.i || k), word(n.i, k), q.i 'sets' s.i || k
  end
end

/* A stem of 245 characters is refused, and no variable is set. */
long245 = long244'Y'
call EXPECT ProbeCall('BsfQueryAllFunctions', long245), '40 =-999',,
  'BsfQueryAllFunctions refuses a 245-character stem'
call EXPECT ProbeCall('BsfQueryRegisteredFunctions', long245), '40 =-999',,
  'BsfQueryRegisteredFunctions refuses a 245-character stem'
call EXPECT symbol(translate(long245)'0'), 'LIT', 'no count variable for the refused stem'
call EXPECT symbol(translate(long245)'1'), 'LIT', 'no entry variable for the refused stem'

/* A stem with a NUL is refused too: cut at the NUL, it would name other
   variables (here A1 to A13 and A0). */
call EXPECT ProbeCall('BsfQueryAllFunctions', 'a' || '00'x || 'b.'), '40 =-999',,
  'BsfQueryAllFunctions refuses a stem with a NUL'
call EXPECT ProbeCall('BsfQueryRegisteredFunctions', 'a' || '00'x), '40 =-999',,
  'BsfQueryRegisteredFunctions refuses a stem with a NUL'
call EXPECT symbol('A0') symbol('A1'), 'LIT LIT', 'no variable for the stem cut at its NUL'

/* Registering again is refused and registers nothing. */
call EXPECT ProbeCall('BsfLoadFuncs'), '40 =-999', 'a second BsfLoadFuncs'

/* What the functions that need Java answer before there is a VM. */
BSF_ERROR_MESSAGE = 'untouched'
i = 0
i = i + 1; c.i = "ProbeCall('BSF', 'invokeStatic', 'java.lang.System', 'lineSeparator')"; e.i = '40 =0'
i = i + 1; c.i = "ProbeCall('BSF')";                     e.i = '40 =0'
i = i + 1; c.i = "ProbeCall('BsfUnloadJava')";           e.i = '40 =-999'
i = i + 1; c.i = "ProbeCall('BsfInvokedBy')";            e.i = '0 =0'
i = i + 1; c.i = "ProbeCall('BsfAttachToTID')";          e.i = '40 unwritten'
i = i + 1; c.i = "ProbeCall('BsfAttachToTID', '')";      e.i = '40 unwritten'
i = i + 1; c.i = "ProbeCall('BsfAttachToTID', , 1)";     e.i = '40 unwritten'
i = i + 1; c.i = "ProbeCall('BsfAttachToTID', 'abc')";   e.i = '0 =0'
i = i + 1; c.i = "ProbeCall('BsfAttachToTID', 12345)";   e.i = '0 =0'
i = i + 1; c.i = "ProbeCall('BsfAttachToTID', BsfGetTID())"; e.i = '0 =0'
i = i + 1; c.i = "ProbeCall('BsfAttachToTID', copies(9, 40))"; e.i = '0 =0'
i = i + 1; c.i = "ProbeCall('BsfDetach')";               e.i = '0 =0'
i = i + 1; c.i = "ProbeCall('BsfDetach', 'x')";          e.i = '40 unwritten'
i = i + 1; c.i = "ProbeCall('BsfDetach', '')";           e.i = '40 unwritten'
c.0 = i
do i = 1 to c.0
  interpret 'actual = ' c.i
  call EXPECT actual, e.i, c.i
end
call EXPECT BSF_ERROR_MESSAGE, 'untouched', 'BSF without a VM leaves BSF_ERROR_MESSAGE alone'
call EXPECT TRY('BSF("x")'), 40, 'BSF without a VM raises error 40'
call EXPECT TRY('BsfDetach(,)'), '0 0', 'trailing omitted arguments are no arguments'

/* Dropping without a VM removes all thirteen, BsfLoadFuncs included. */
call EXPECT BsfDropFuncs(), 0, 'BsfDropFuncs without a VM'
do k = 1 to words(ordered)
  call EXPECT RxFuncQuery(word(ordered, k)), 1, word(ordered, k) 'is gone after BsfDropFuncs'
end

/* With two functions registered, the query reports just those and leaves
   the older entries of the stem as they were. Dropping then fails for the
   eleven that are not registered, each with its message. */
call RxFuncAdd 'BsfQueryRegisteredFunctions', 'Kelvane_OREXX', 'BsfQueryRegisteredFunctions'
call RxFuncAdd 'BsfDropFuncs', 'Kelvane_OREXX', 'BsfDropFuncs'
call EXPECT BsfQueryRegisteredFunctions('reg.'), 0, 'query with two registered'
call EXPECT reg.0, 2, 'two functions registered'
call EXPECT reg.1 reg.2, 'BsfDropFuncs BsfQueryRegisteredFunctions', 'the two in order'
call EXPECT reg.3 reg.13, 'BsfDetach BsfVersion', 'older entries stay'
call EXPECT ProbeCall('BsfDropFuncs'), '40 =-998', 'dropping a partly registered package'
call EXPECT RxFuncQuery('BsfDropFuncs') RxFuncQuery('BsfQueryRegisteredFunctions'), '1 1',,
  'the registered ones were dropped all the same'

/* A name that the program registered already makes its registration fail;
   the rest of the package is registered regardless. */
call RxFuncAdd 'BsfLoadFuncs', 'Kelvane_OREXX', 'BsfLoadFuncs'
call RxFuncAdd 'BsfVersion', 'Kelvane_OREXX', 'BsfVersion'
call EXPECT ProbeCall('BsfLoadFuncs'), '40 =-998', 'BsfLoadFuncs with BsfVersion taken'
do k = 1 to words(ordered)
  call EXPECT RxFuncQuery(word(ordered, k)), 0, word(ordered, k) 'registered after a partial failure'
end
call EXPECT BsfDropFuncs(), 0, 'dropping the whole package again'

/* When BSF is there, as after Java's own registration, BsfLoadFuncs leaves
   everything else unregistered. */
call RxFuncAdd 'BSF', 'Kelvane_OREXX', 'BSF'
call RxFuncAdd 'BsfLoadFuncs', 'Kelvane_OREXX', 'BsfLoadFuncs'
call EXPECT ProbeCall('BsfLoadFuncs'), '40 =-999', 'BsfLoadFuncs with BSF registered'
call EXPECT RxFuncQuery('BsfLoadJava') RxFuncQuery('BsfDropFuncs'), '1 1',,
  'nothing registered beside BSF'
exit 0
