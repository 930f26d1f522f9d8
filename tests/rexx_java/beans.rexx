/* The bean commands end to end on real JDK classes: creating and naming
   objects, calling instance and static methods, reading and writing fields,
   results as text, 1/0, no value or fresh bean names, and the failure texts
   that reach BSF_ERROR_MESSAGE. */
call RxFuncAdd 'ProbeCall', 'kelvane_probe', 'ProbeCall'
call RxFuncAdd 'BsfLoadFuncs', 'Kelvane_OREXX', 'BsfLoadFuncs'
call EXPECT BsfLoadFuncs(), 0, 'BsfLoadFuncs'
call EXPECT BsfLoadJava('-Xcheck:jni', '-Djava.awt.headless=true'), 0, 'BsfLoadJava'
call EXPECT BsfShowErrorMessage(0), 0, 'exception descriptions off'

/* Each case: the arguments of one BSF call, in order, and what ProbeCall
   reports. Later cases use the beans that earlier ones made. */
i = 0
i = i + 1; a.i = "'registerBean', 'list', 'java.util.ArrayList'";  e.i = '0 =list'
i = i + 1; a.i = "'invoke', 'list', 'isEmpty'";                    e.i = '0 =1'
i = i + 1; a.i = "'invoke', 'list', 'add', 'pear'";                e.i = '0 =1'
i = i + 1; a.i = "'invoke', 'list', 'add', 'apple'";               e.i = '0 =1'
i = i + 1; a.i = "'invoke', 'list', 'add', 0, 'fig'";              e.i = '0 novalue'
i = i + 1; a.i = "'invoke', 'list', 'size'";                       e.i = '0 =3'
i = i + 1; a.i = "'invokeStatic', 'java.util.Collections', 'sort', 'list'"; e.i = '0 novalue'
i = i + 1; a.i = "'invoke', 'list', 'toString'";                   e.i = '0 =[apple, fig, pear]'
i = i + 1; a.i = "'invoke', 'list', 'get', 1";                     e.i = '0 =fig'
i = i + 1; a.i = "'invoke', 'list', 'contains', 'fig'";            e.i = '0 =1'
i = i + 1; a.i = "'lookupBean', 'list'";                           e.i = '0 =list'
i = i + 1; a.i = "'registerBean', 'n', 'java.lang.Integer', 42";   e.i = '0 =n'
i = i + 1; a.i = "'lookupBean', 'n'";                              e.i = '0 =42'
i = i + 1; a.i = "'unregisterBean', 'n'";                          e.i = '0 =1'
i = i + 1; a.i = "'unregisterBean', 'n'";                          e.i = '0 =0'
i = i + 1; a.i = "'lookupBean', 'n'";                              e.i = '0 novalue'
i = i + 1; a.i = "'registerBean', 'p', 'java.awt.Point', 3, 4";    e.i = '0 =p'
i = i + 1; a.i = "'getFieldValue', 'p', 'x'";                      e.i = '0 =3'
i = i + 1; a.i = "'setFieldValue', 'p', 'x', 7";                   e.i = '0 novalue'
i = i + 1; a.i = "'getFieldValue', 'p', 'x'";                      e.i = '0 =7'
i = i + 1; a.i = "'invoke', 'p', 'distance', 7, 1";                e.i = '0 =3.0'
i = i + 1; a.i = "'getStaticValue', 'java.lang.Integer', 'MAX_VALUE'"; e.i = '0 =2147483647'
i = i + 1; a.i = "'getStaticValue', 'java.io.File', 'separator'";  e.i = '0 =/'
i = i + 1; a.i = "'invokeStatic', 'java.lang.Math', 'max', 3, 4";  e.i = '0 =4'
i = i + 1; a.i = "'invokeStatic', 'java.lang.Math', 'max', 3, 4.5"; e.i = '0 =4.5'
i = i + 1; a.i = "'invokeStatic', 'java.lang.Integer', 'toHexString', 255"; e.i = '0 =ff'
i = i + 1; a.i = "'invokeStatic', 'java.lang.Character', 'toUpperCase', 'é'"; e.i = '0 =É'
i = i + 1; a.i = "'invokeStatic', 'java.lang.Boolean', 'logicalXor', 'true', 0"; e.i = '0 =1'
i = i + 1; a.i = "'INVOKESTATIC', 'java.lang.Math', 'abs', -7";    e.i = '0 =7'
a.0 = i
do i = 1 to a.0
  interpret 'actual = ProbeCall("BSF",' a.i')'
  call EXPECT actual, e.i, 'BSF('a.i')'
end

/* An object that is no plain value comes back as a fresh bean name, which
   later calls use. An empty name asks for a fresh one too. */
day = BSF('invokeStatic', 'java.time.LocalDate', 'of', 2024, 2, 29)
call EXPECT left(day, 5), 'bean:', 'a LocalDate comes back as a bean name'
call EXPECT BSF('invoke', BSF('invoke', day, 'getDayOfWeek'), 'toString'), 'THURSDAY',,
  'and it can be used'
builder = BSF('registerBean', '', 'java.lang.StringBuilder', 'ab')
call EXPECT left(builder, 5), 'bean:', 'an empty name gives a fresh one'
call EXPECT BSF('invoke', builder, 'reverse'), builder,,
  'reverse returns the same builder, under the name it has'
call EXPECT BSF('invoke', builder, 'toString'), 'ba', 'the builder was reversed'

/* Failures: the Java side's text reaches BSF_ERROR_MESSAGE. Each case: the
   arguments, the start of the text, and a part that tells the cause. */
i = 0
i = i + 1; a.i = "'frobnicate'"
m.i = 'org.apache.bsf.BSFException: '; f.i = "unknown BSF command 'frobnicate'"
i = i + 1; a.i = "'invokeStatic', 'no.such.Type', 'x'"
m.i = 'org.apache.bsf.BSFException: invokeStatic: '; f.i = 'no such class: no.such.Type'
i = i + 1; a.i = "'invokeStatic', 'java.lang.Math', 'noSuch', 1"
m.i = 'org.apache.bsf.BSFException: invokeStatic: '; f.i = "no matching method"
i = i + 1; a.i = "'invokeStatic', 'java.lang.Character', 'isDigit', 'ab'"
m.i = 'org.apache.bsf.BSFException: invokeStatic: '
f.i = 'java.lang.Character.isDigit(char): conversion failed on argument 1'
i = i + 1; a.i = "'invoke', 'nope', 'x'"
m.i = 'org.apache.bsf.BSFException: invoke: '; f.i = 'no such bean: nope'
i = i + 1; a.i = "'invoke', 'list', 'get', 9"
m.i = 'org.apache.bsf.BSFException: invoke: '
f.i = 'java.lang.IndexOutOfBoundsException: Index 9 out of bounds for length 3'
a.0 = i
do i = 1 to a.0
  BSF_ERROR_MESSAGE = 'unset'
  interpret 'actual = ProbeCall("BSF",' a.i')'
  call EXPECT actual, '40 novalue', 'BSF('a.i') fails'
  call EXPECT left(BSF_ERROR_MESSAGE, length(m.i)), m.i, 'BSF('a.i') names the command'
  call EXPECT pos(f.i, BSF_ERROR_MESSAGE) > 0, 1, 'BSF('a.i') says:' f.i
end

call EXPECT BsfUnloadJava(), 0, 'BsfUnloadJava'
exit 0
