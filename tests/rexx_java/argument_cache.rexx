/* Arguments sent again and again, as a loop sends them, reach Java as
   themselves on every call: names, changing values, texts that differ in a
   byte or after a NUL, bytes that are not UTF-8, and characters outside
   ASCII; in short calls and long ones. The teardown at the end deletes
   whatever the thread kept. */
call RxFuncAdd 'ProbeCall', 'kelvane_probe', 'ProbeCall'
call RxFuncAdd 'BsfLoadFuncs', 'Kelvane_OREXX', 'BsfLoadFuncs'
call EXPECT BsfLoadFuncs(), 0, 'BsfLoadFuncs'
call EXPECT BsfLoadJava('-Xcheck:jni'), 0, 'BsfLoadJava'

texts = 'abc abd ABC ab abcd'
t.0 = 0
do w = 1 to words(texts)
  call ADD word(texts, w)
end
call ADD ''
call ADD 'ab' || '00'x || 'cd'
call ADD 'ab' || '00'x || 'ce'
call ADD 'a' || 'ff'x || 'b'
call ADD 'a' || 'fe'x || 'b'
call ADD 'é€😀'
call ADD 'xaakoh'
call ADD 'xaccnw'

bad = 0
do round = 1 to 40
  do k = 1 to t.0
    got = BSF('invokeStatic', 'java.lang.System', 'getProperty', 'kelvane.no.such.key', t.k)
    if got \== t.k then bad = bad + 1
  end
  /* A value that changes on every call, between the repeated ones. */
  if BSF('invokeStatic', 'java.lang.Math', 'abs', -round) \= round then bad = bad + 1
end
call EXPECT bad, 0, 'wrong texts among' 40 * (t.0 + 1) 'calls'

/* Up to six arguments reach Java through the peer class's callBSF, more
   in an array made natively; omitted ones are null either way. */
do 3
  call EXPECT BSF('invokeStatic', 'java.lang.String', 'format', '%s-%s', , 'b'), 'null-b',,
    'six arguments, one omitted'
  call EXPECT BSF('invokeStatic', 'java.lang.String', 'format', '%s%s%s%s', 'a', , 'c', 'é'),,
    'anullcé', 'eight arguments, one omitted'
end

s = BSF('registerBean', '', 'java.lang.String', 'é€😀')
do 3
  call EXPECT BSF('invoke', s, 'codePointAt', 2), 128512,,
    'a kept text still reaches Java as the same characters'
end

call EXPECT BsfUnloadJava(), 0, 'BsfUnloadJava with kept strings'
call EXPECT ProbeCall('BSF', 'invokeStatic', 'java.lang.Math', 'abs', -1), '40 =0',,
  'BSF after the teardown'
exit 0

ADD: procedure expose t.
  n = t.0 + 1
  t.n = arg(1)
  t.0 = n
  return
