/* The main example on a machine without the library: it stops at
   RxFuncAdd with the loader's reason, instead of running every call as a
   shell command. Arguments: regina, the example, and where an installed
   library would be: while a package test of this machine has the package
   installed, the loader finds that one, and the case cannot be shown. */
parse arg regina example installed
address system regina example with output stem out. error stem err.
if rc = 0 & stream(installed, 'c', 'query exists') \== '' then do
  say 'SKIP: the library is installed on this machine:' installed
  exit 0
end
call EXPECT rc, 1, 'the example exits 1'
call EXPECT left(out.1, 62),,
  'Kelvane is not installed: dlopen() failed: libKelvane_OREXX.so',,
  'RxFuncErrMsg names the library'
call EXPECT err.0, 0, 'nothing ran as a shell command'
exit 0
