/* Rexx first: the library starts the VM with -Xrs, so SIGINT and SIGTERM
   reach the program as HALT, which it traps; BSF goes on working after
   each. The signals come from outside the process, while the program's
   thread is inside a BSF call. */
call RxFuncAdd 'BsfLoadFuncs', 'Kelvane_OREXX', 'BsfLoadFuncs'
call EXPECT BsfLoadFuncs(), 0, 'BsfLoadFuncs'
call EXPECT BsfLoadJava('-Xcheck:jni'), 0, 'BsfLoadJava'
signals = 'INT TERM INT'
do k = 1 to words(signals)
  name = word(signals, k)
  call EXPECT HaltBy(name), 'halted', 'SIG'name 'raises HALT ('k')'
  call EXPECT BSF('invokeStatic', 'java.lang.Integer', 'parseInt', '4'k), '4'k,,
    'BSF after SIG'name '('k')'
end
call EXPECT BsfUnloadJava(), 0, 'BsfUnloadJava after the signals'
exit 0

/* Sends SIGname to this process through Java and reports whether the
   interpreter raised HALT at one of the next clauses. */
HaltBy: procedure
  parse arg name
  signal on halt
  call BSF 'invokeStatic', 'org.telvix.bsf.engines.rexx.host.Signals', 'send', name
  /* The signal is pending once kill has ended, but on a loaded machine it
     may reach the process some clauses later: wait for it by the clock. */
  call time 'R'
  do while time('E') < 30
    nop
  end
  return 'not halted'
halt:
  return 'halted'
