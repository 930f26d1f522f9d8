/* A program that asks for the VM's own signal handling gets it: no -Xrs is
   added, so SIGTERM ends the process through the VM's shutdown (exit code
   143) instead of raising HALT. */
call RxFuncAdd 'BsfLoadFuncs', 'Kelvane_OREXX', 'BsfLoadFuncs'
call EXPECT BsfLoadFuncs(), 0, 'BsfLoadFuncs'
call EXPECT BsfLoadJava('-Xcheck:jni', '-XX:-ReduceSignalUsage'), 0, 'BsfLoadJava'
signal on halt
call BSF 'invokeStatic', 'org.telvix.bsf.engines.rexx.host.Signals', 'send', 'TERM'
/* The VM ends the process while this thread waits in Java; waking up is a
   fault. */
call BSF 'invokeStatic', 'java.lang.Thread', 'sleep', 120000
say 'FAIL: still running after SIGTERM'
exit 0
halt:
say 'FAIL: HALT raised although the VM handles the signals'
exit 0
