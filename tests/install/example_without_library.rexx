/* The main example on a machine without the library: it stops at
   RxFuncAdd with the loader's reason, instead of running every call as a
   shell command. Arguments: regina and the example. */
parse arg regina example
address system regina example with output stem out. error stem err.
call EXPECT rc, 1, 'the example exits 1'
call EXPECT left(out.1, 62),,
  'Kelvane is not installed: dlopen() failed: libKelvane_OREXX.so',,
  'RxFuncErrMsg names the library'
call EXPECT err.0, 0, 'nothing ran as a shell command'
exit 0
