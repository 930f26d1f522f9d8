/* Text between Rexx and Java under the locale the test runs in. Every byte
   string comes back from Java byte for byte. What Java sees depends on its
   default charset: with UTF-8 or US-ASCII (the C locale) the bytes are read
   as UTF-8, a byte that is not UTF-8 becoming U+DC00 plus the byte; with
   any other charset each byte is that charset's character. The argument
   names the default charset the locale gives; a locale the machine lacks
   is reported and the program skipped. */
parse arg charset
call RxFuncAdd 'ProbeCall', 'kelvane_probe', 'ProbeCall'
call RxFuncAdd 'BsfLoadFuncs', 'Kelvane_OREXX', 'BsfLoadFuncs'
call EXPECT BsfLoadFuncs(), 0, 'BsfLoadFuncs'
call EXPECT BsfLoadJava('-Xcheck:jni'), 0, 'BsfLoadJava'
call EXPECT BsfShowErrorMessage(0), 0, 'exception descriptions off'

actual = BSF('invoke', BSF('invokeStatic', 'java.nio.charset.Charset', 'defaultCharset'), 'name')
if actual \== charset then do
  say 'SKIP: the locale' value('LC_ALL', , 'ENVIRONMENT') 'gives Java the charset' actual,
    'instead of' charset '(run scripts/install-deps.sh test to make it)'
  exit 0
end
utf8 = charset == 'UTF-8' | charset == 'US-ASCII'

/* Echo(text) returns its argument unchanged through Java: the default of a
   system property that does not exist. */
echo = "'invokeStatic', 'java.lang.System', 'getProperty', 'kelvane.no.such.key'"

/* Each case: the bytes, then the code points Java sees (in decimal) under
   UTF-8 and under Latin-9. */
i = 0
i = i + 1; t.i = 'abc';               u.i = '97 98 99';             l.i = '97 98 99'
i = i + 1; t.i = 'c3bc'x;             u.i = '252';                  l.i = '195 338'
i = i + 1; t.i = 'fc'x;               u.i = x2d('dcfc');            l.i = '252'
i = i + 1; t.i = 'a4'x;               u.i = x2d('dca4');            l.i = x2d('20ac')
i = i + 1; t.i = 'e282ac'x;           u.i = x2d('20ac');            l.i = '226 130 172'
i = i + 1; t.i = 'f09f9880'x;         u.i = x2d('1f600');           l.i = '240 159 152 128'
i = i + 1; t.i = 'ff80c0af'x;         u.i = x2d('dcff') x2d('dc80') x2d('dcc0') x2d('dcaf')
                                                                    l.i = '255 128 192 175'
i = i + 1; t.i = 'a' || '00'x || 'b'; u.i = '97 0 98';              l.i = '97 0 98'
i = i + 1; t.i = '';                  u.i = '';                     l.i = ''
t.0 = i

do i = 1 to t.0
  call EXPECT ProbeCall('BSF', 'invokeStatic', 'java.lang.System', 'getProperty',,
    'kelvane.no.such.key', t.i), '0 =' || t.i, 'case' i '('c2x(t.i)') comes back'
  s = BSF('registerBean', '', 'java.lang.String', t.i)
  seen = ''
  do j = 0 to BSF('invoke', s, 'length') - 1
    code = BSF('invoke', s, 'codePointAt', j)
    seen = seen code
    if code > 65535 then j = j + 1
  end
  call BSF 'unregisterBean', s
  if utf8 then expected = u.i; else expected = l.i
  call EXPECT strip(seen), expected, 'case' i '('c2x(t.i)') as Java sees it'
end

/* A megabyte of every byte value, and a megabyte of euro signs. */
all = ''
do b = 0 to 255; all = all || d2c(b); end
big = copies(all, 4096)
call EXPECT BSF('invokeStatic', 'java.lang.System', 'getProperty', 'kelvane.no.such.key', big) == big,,
  1, 'a megabyte of every byte value comes back'
euros = copies('e282ac'x, 350000)
call EXPECT BSF('invokeStatic', 'java.lang.System', 'getProperty', 'kelvane.no.such.key', euros) == euros,,
  1, 'a megabyte of euro signs comes back'
s = BSF('registerBean', '', 'java.lang.String', euros)
if utf8 then expected = 350000; else expected = 1050000
call EXPECT BSF('invoke', s, 'length'), expected, 'the euro signs as Java counts them'

/* Java's own text: a result made in Java, and an exception text, each with
   the bytes that are not UTF-8 and a NUL. */
odd = 'ff'x || 'e9'x || '00'x || 'c3bc'x
call EXPECT TRY("BSF('invokeStatic', 'java.lang.Integer', 'parseInt', odd)"), 40,,
  'a Java exception raises error 40'
call EXPECT ProbeCall('BSF', 'invokeStatic', 'java.lang.Integer', 'parseInt', odd),,
  '40 novalue', 'the failing call'
call EXPECT BSF_ERROR_MESSAGE, 'org.apache.bsf.BSFException: invokeStatic:',
  'java.lang.Integer.parseInt(java.lang.String) threw',
  'java.lang.NumberFormatException: For input string: "'odd'"',,
  'the exception text keeps every byte'
call EXPECT BSF('invoke', BSF('registerBean', '', 'java.lang.String', odd), 'concat', odd), odd || odd,,
  'a string Java made from the text comes back'

call EXPECT BsfUnloadJava(), 0, 'BsfUnloadJava'
exit 0
