/* The end-to-end calls from a Rexx program that creates the Java VM itself,
   as a Rexx programmer runs them: regina rexx_first.rex ROUNDS CALLS
   [VM-OPTION]. The class path comes from CLASSPATH. Prints one line per case, "name TAB
   median-ns TAB rounds", the nanoseconds being those of one call, loop
   included; the rounds of the cases take turns. */
parse arg rounds calls option
tab = '09'x
call RxFuncAdd 'BsfLoadFuncs', 'Kelvane_OREXX', 'BsfLoadFuncs'
if BsfLoadFuncs() \= 0 then exit FAIL('BsfLoadFuncs')
if option == '' then rc = BsfLoadJava()
else rc = BsfLoadJava(option)
if rc \= 0 then exit FAIL('BsfLoadJava')
list = BSF('registerBean', '', 'java.util.ArrayList')
subject = BSF('registerBean', '', 'org.telvix.bench.Subject')
if BSF('invokeStatic', 'java.lang.Math', 'abs', '-5') \= 5 then exit FAIL('abs')
if BSF('invoke', list, 'size') \= 0 then exit FAIL('size')
if BSF('getFieldValue', subject, 'count') \= 7 then exit FAIL('getFieldValue')

/* Five rounds first, for the JIT. */
do r = -4 to rounds
  call time 'R'
  do i = 1 to calls
    x = BSF('invokeStatic', 'java.lang.Math', 'abs', '-5')
  end
  abs.r = time('E')
  call time 'R'
  do i = 1 to calls
    x = BSF('invoke', list, 'size')
  end
  size.r = time('E')
  call time 'R'
  do i = 1 to calls
    x = BSF('getFieldValue', subject, 'count')
  end
  field.r = time('E')
end
say 'rexx_first_abs' || tab || MEDIAN('abs.') || tab || rounds
say 'rexx_first_size' || tab || MEDIAN('size.') || tab || rounds
say 'rexx_first_field' || tab || MEDIAN('field.') || tab || rounds
exit 0

/* The median of stem.1 .. stem.rounds, as nanoseconds per call. */
MEDIAN: procedure expose abs. size. field. rounds calls
  parse arg stem
  n = 0
  do r = 1 to rounds
    v = value(stem || r)
    /* Insertion into the sorted list s.1 .. s.n */
    j = n
    do while j > 0
      if s.j <= v then leave
      k = j + 1; s.k = s.j; j = j - 1
    end
    k = j + 1; s.k = v; n = n + 1
  end
  lower = (n + 1) % 2
  upper = n % 2 + 1
  m = (s.lower + s.upper) / 2
  return format(1e9 * m / calls, , 1)

FAIL:
  say 'FAIL:' arg(1) BSF_ERROR_MESSAGE
  return 1
