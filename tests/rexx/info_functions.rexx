/* BsfVersion, BsfInvokedBy, BsfShowErrorMessage and BsfGetTID, added one by
   one from the library as a Rexx program would. */
names = 'BsfVersion BsfInvokedBy BsfShowErrorMessage BsfGetTID'
do i = 1 to words(names)
  call EXPECT RxFuncAdd(word(names, i), 'Kelvane_OREXX', word(names, i)), 0,,
    'RxFuncAdd' word(names, i)
end

version = '280.20080903 org/telvix/bsf/engines/rexx'
call EXPECT BsfVersion(), version, 'BsfVersion()'
call EXPECT BsfVersion('any', , 'thing'), version, 'BsfVersion ignores arguments'
call EXPECT length(BsfVersion()), 40, 'the version text has 40 characters'

call EXPECT BsfInvokedBy(), 0, 'BsfInvokedBy before any Java VM'
call EXPECT BsfInvokedBy('x'), 0, 'BsfInvokedBy ignores arguments'

/* Each case: a call, and its outcome as TRY reports it: "0 setting" for a
   call that works, "40" for a refused one. The flag starts at 1, and a
   refused call leaves it as it was. */
i = 0
i = i + 1; c.i = 'BsfShowErrorMessage()';                  e.i = '0 1'
i = i + 1; c.i = 'BsfShowErrorMessage(0)';                 e.i = '0 0'
i = i + 1; c.i = 'BsfShowErrorMessage()';                  e.i = '0 0'
i = i + 1; c.i = 'BsfShowErrorMessage(2)';                 e.i = '40'
i = i + 1; c.i = 'BsfShowErrorMessage(-1)';                e.i = '40'
i = i + 1; c.i = 'BsfShowErrorMessage("abc")';             e.i = '40'
i = i + 1; c.i = 'BsfShowErrorMessage("")';                e.i = '40'
i = i + 1; c.i = 'BsfShowErrorMessage("   ")';             e.i = '40'
i = i + 1; c.i = 'BsfShowErrorMessage(1, 1)';              e.i = '40'
i = i + 1; c.i = 'BsfShowErrorMessage(, 0)';               e.i = '40'
i = i + 1; c.i = 'BsfShowErrorMessage()';                  e.i = '0 0'
i = i + 1; c.i = 'BsfShowErrorMessage("1abc")';            e.i = '0 1'
i = i + 1; c.i = 'BsfShowErrorMessage(" +0 ")';            e.i = '0 0'
i = i + 1; c.i = 'BsfShowErrorMessage("  1")';             e.i = '0 1'
i = i + 1; c.i = 'BsfShowErrorMessage(copies(" ", 40)0)';  e.i = '0 0'
/* Leading zeros are part of the number, however many there are. */
i = i + 1; c.i = 'BsfShowErrorMessage(copies(0, 40)1)';    e.i = '0 1'
i = i + 1; c.i = 'BsfShowErrorMessage("+"copies(0, 40))';  e.i = '0 0'
i = i + 1; c.i = 'BsfShowErrorMessage("-"copies(0, 40)1)'; e.i = '40'
i = i + 1; c.i = 'BsfShowErrorMessage(copies(0, 40)2)';    e.i = '40'
/* Trailing omitted arguments are not counted, so this is a call without
   arguments. */
i = i + 1; c.i = 'BsfShowErrorMessage(,)';                 e.i = '0 0'
c.0 = i
do i = 1 to c.0
  call EXPECT TRY(c.i), e.i, c.i
end

tid = BsfGetTID()
call EXPECT verify(tid, '0123456789') = 0 & tid \= '', 1,,
  'BsfGetTID is a decimal number'
call EXPECT BsfGetTID('ignored'), tid, 'BsfGetTID is stable on one thread'
exit 0
