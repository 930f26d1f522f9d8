/* BsfLoadJava with options (the arguments) with which the Java VM ends the
   process while it starts: nothing after the call runs, and standard error
   names the options before the process ends. */
call RxFuncAdd 'BsfLoadFuncs', 'Kelvane_OREXX', 'BsfLoadFuncs'
call BsfLoadFuncs
interpret 'call BsfLoadJava "-Xcheck:jni"' || Quoted(arg(1))
say 'FAIL: the process went on after BsfLoadJava'
exit 0

/* The words of `list` as further arguments of a call. */
Quoted: procedure
  parse arg list
  out = ''
  do i = 1 to words(list)
    out = out', "'word(list, i)'"'
  end
  return out
