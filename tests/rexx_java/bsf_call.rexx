/* BSF on the thread that created the VM: how arguments reach Java, how
   results come back (short, long, none, with a NUL), text outside ASCII in
   both directions, and Java failures in BSF_ERROR_MESSAGE with code 40. The
   exception descriptions are switched off, so standard error stays empty. */
call RxFuncAdd 'ProbeCall', 'kelvane_probe', 'ProbeCall'
call RxFuncAdd 'BsfLoadFuncs', 'Kelvane_OREXX', 'BsfLoadFuncs'
call EXPECT BsfLoadFuncs(), 0, 'BsfLoadFuncs'
call EXPECT BsfLoadJava('-Xcheck:jni'), 0, 'BsfLoadJava'
call EXPECT BsfShowErrorMessage(0), 0, 'exception descriptions off'

/* Echo(text) returns its argument unchanged through Java: the default of a
   system property that does not exist. */
echo = "'invokeStatic', 'java.lang.System', 'getProperty', 'kelvane.no.such.key'"
/* NullOr(a, b) tells a null first argument from an empty one. */
nullOr = "'invokeStatic', 'java.util.Objects', 'toString'"
x255 = copies('x', 255)
x256 = copies('y', 256)
x4000 = copies('0123456789', 400)
text = 'é€😀'

/* Each case: the arguments after 'BSF', and what ProbeCall reports. */
i = 0
i = i + 1; a.i = echo", 'abc'";          e.i = '0 =abc'
i = i + 1; a.i = echo", ''";             e.i = '0 ='
i = i + 1; a.i = echo", x255";           e.i = '0 ='x255
i = i + 1; a.i = echo", x256";           e.i = '0 ='x256
i = i + 1; a.i = echo", x4000";          e.i = '0 ='x4000
i = i + 1; a.i = echo", text";           e.i = '0 ='text
i = i + 1; a.i = echo", 'a' || 'ff'x || 'b'"; e.i = '0 =a' || 'ff'x || 'b'
i = i + 1; a.i = echo", 'ab' || '00'x || 'cd'"; e.i = '0 =ab' || '00'x || 'cd'
/* A trailing omitted argument is not passed at all: the one-argument
   getProperty answers null, which is no value. */
i = i + 1; a.i = echo", ";               e.i = '0 novalue'
i = i + 1; a.i = nullOr", , 'was null'"; e.i = '0 =was null'
i = i + 1; a.i = nullOr", '', 'was null'"; e.i = '0 ='
i = i + 1; a.i = "'invokeStatic', 'java.net.URLDecoder', 'decode', 'a%00b', 'UTF-8'"; e.i = '0 =a' || '00'x || 'b'
i = i + 1; a.i = "";                     e.i = '40 novalue'
i = i + 1; a.i = "'invokeStatic', 'java.lang.Integer', 'parseInt', text"; e.i = '40 novalue'
a.0 = i
/* Each case twice: among the thread's first calls, and again after enough
   calls that BSF has made the thread its faster way into Java. */
do pass = 1 to 2
  do i = 1 to a.0
    interpret 'actual = ProbeCall("BSF"' || left(',', a.i \== '') a.i')'
    call EXPECT actual, e.i, 'BSF('a.i'), pass' pass
  end
  if pass = 1 then do 40
    call BSF 'invokeStatic', 'java.lang.Math', 'abs', '-5'
  end
end

/* The same through the interpreter, with the lengths it sees. */
call EXPECT length(BSF('invokeStatic', 'java.lang.System', 'getProperty', 'kelvane.no.such.key', x255)), 255,,
  'a 255-character result'
call EXPECT length(BSF('invokeStatic', 'java.lang.System', 'getProperty', 'kelvane.no.such.key', x256)), 256,,
  'a 256-character result'
call EXPECT c2x(BSF('invokeStatic', 'java.lang.System', 'getProperty', 'kelvane.no.such.key', text)), c2x(text),,
  'é, € and an emoji come back byte for byte'

/* Java sees the characters themselves: four UTF-16 units, the emoji being
   a surrogate pair for U+1F600. */
s = BSF('registerBean', '', 'java.lang.String', text)
call EXPECT BSF('invoke', s, 'length'), 4, 'Java sees four UTF-16 units'
call EXPECT BSF('invoke', s, 'codePointAt', 0), 233, 'é reaches Java as U+00E9'
call EXPECT BSF('invoke', s, 'codePointAt', 1), 8364, '€ reaches Java as U+20AC'
call EXPECT BSF('invoke', s, 'codePointAt', 2), 128512, 'the emoji reaches Java as U+1F600'

/* Failures: the exception's toString() in BSF_ERROR_MESSAGE, in the platform
   charset too. A later successful call leaves it as it was. The variable is
   set in the pool of the program that called, so ProbeCall, called from
   here, shows it here. */
call EXPECT TRY("BSF('invokeStatic', 'java.lang.Integer', 'parseInt', text)"), 40,,
  'a Java exception raises error 40'
drop BSF_ERROR_MESSAGE
call EXPECT ProbeCall('BSF', 'invokeStatic', 'java.lang.Integer', 'parseInt', text),,
  '40 novalue', 'the failing call'
call EXPECT BSF_ERROR_MESSAGE, 'org.apache.bsf.BSFException: invokeStatic:',
  'java.lang.Integer.parseInt(java.lang.String) threw',
  'java.lang.NumberFormatException: For input string: "'text'"',,
  'the exception text, é, € and emoji included'
failure = BSF_ERROR_MESSAGE
call EXPECT BSF('invokeStatic', 'java.lang.Integer', 'parseInt', '42'), 42, 'a call that works'
call EXPECT BSF_ERROR_MESSAGE, failure, 'the earlier failure text stays'
call EXPECT ProbeCall('BSF'), '40 novalue', 'BSF without arguments'
call EXPECT BSF_ERROR_MESSAGE, 'org.apache.bsf.BSFException: no BSF command given;',
  'the first argument names one of [registerBean, unregisterBean, lookupBean,',
  'invoke, invokeStatic, getFieldValue, setFieldValue, getStaticValue,',
  'releaseBean, beginScope, endScope, classForName, newArray, arrayGet,',
  'arrayPut, arrayLength, iterator, lastException, createProxy, box]',,
  'an empty argument array is a Java failure, not a native one'
call EXPECT ProbeCall('BSF', 'invokeStatic', 'java.lang.System', 'getProperty', , 'dflt'),,
  '40 novalue', 'an omitted argument in the middle'
call EXPECT BSF_ERROR_MESSAGE, 'org.apache.bsf.BSFException: invokeStatic:',
  'java.lang.System.getProperty(java.lang.String, java.lang.String) threw',
  "java.lang.NullPointerException: key can't be null", 'the omitted argument reached Java as null'

call EXPECT BsfUnloadJava(), 0, 'BsfUnloadJava'
call EXPECT ProbeCall('BSF', 'invokeStatic', 'java.lang.Math', 'abs', -1), '40 =0',,
  'BSF after the teardown'
exit 0
