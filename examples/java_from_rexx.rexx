/* java_from_rexx.rexx: a Rexx program that starts Java in its own process
   and puts it to work: a sorted collection of words, today's date
   formatted in words, the days since a given date, and a few system
   properties. Run it with the package installed, or with the library on
   LD_LIBRARY_PATH as scripts/run-example.sh does; or let Java run it,
   with java -jar kelvane.jar java_from_rexx.rexx. */

/* The package and Java. Run by regina, the program adds BsfLoadFuncs from
   the library, which adds the rest, and starts Java itself. Run by Java
   (java -jar kelvane.jar java_from_rexx.rexx), it finds BSF registered and
   Java running, and skips all of that.
   Without the library Regina would run every call as a shell command, so
   stop here and say why it was not found. */
rexxFirst = RxFuncQuery('BSF')
if rexxFirst then do
  if RxFuncAdd('BsfLoadFuncs', 'Kelvane_OREXX', 'BsfLoadFuncs') \= 0 then do
    say 'Kelvane is not installed:' RxFuncErrMsg()
    say 'Install the package, or put the folder of libKelvane_OREXX.so on',
      'LD_LIBRARY_PATH.'
    exit 1
  end
  call BsfLoadFuncs
  /* Start Java. The options are the VM's own; Java, kelvane.jar and
     bsf.jar are found where they are installed (or through JAVA_HOME and
     CLASSPATH). A failure raises error 40, after a message on stderr. */
  signal on syntax name NoJava
  call BsfLoadJava '-Xss2m'
  signal off syntax
end
say 'Kelvane' BsfVersion()
say 'Rexx thread' BsfGetTID()
say 'Java' BSF('invokeStatic', 'java.lang.System', 'getProperty', 'java.version'),
  'by' BSF('invokeStatic', 'java.lang.System', 'getProperty', 'java.vendor')

/* A java.util collection: a TreeSet keeps the words sorted and drops the
   repeats. registerBean makes the object and keeps it under a name. */
fruit = 'pear apple fig banana apple pear cherry'
call BSF 'registerBean', 'basket', 'java.util.TreeSet'
do i = 1 to words(fruit)
  call BSF 'invoke', 'basket', 'add', word(fruit, i)
end
say words(fruit) 'words,' BSF('invoke', 'basket', 'size') 'distinct:',
  BSF('invoke', 'basket', 'toString')
say 'first' BSF('invoke', 'basket', 'first') || ', last' BSF('invoke', 'basket', 'last')

/* Dates: an object that is not a plain value comes back as a bean name,
   which later calls use like a variable. */
today = BSF('invokeStatic', 'java.time.LocalDate', 'now')
format = BSF('invokeStatic', 'java.time.format.DateTimeFormatter', 'ofPattern',,
  'EEEE, d MMMM yyyy')
say 'today is' BSF('invoke', today, 'format', format)
stamp = BSF('invokeStatic', 'java.time.LocalDate', 'of', 2008, 9, 3)
days = BSF('getStaticValue', 'java.time.temporal.ChronoUnit', 'DAYS')
say BSF('invoke', days, 'between', stamp, today) 'days since 3 September 2008'

/* System properties. */
properties = 'os.name user.name file.encoding'
do i = 1 to words(properties)
  key = word(properties, i)
  say left(key, 14) BSF('invokeStatic', 'java.lang.System', 'getProperty', key)
end

/* When Java throws, BSF raises error 40 and BSF_ERROR_MESSAGE says why.
   BsfShowErrorMessage(0) keeps the stack trace off stderr. */
call BsfShowErrorMessage 0
signal on syntax name JavaFailed
number = BSF('invokeStatic', 'java.lang.Integer', 'parseInt', 'forty-two')
JavaFailed:
signal off syntax
say 'parseInt said:' BSF_ERROR_MESSAGE

if rexxFirst then call BsfUnloadJava
exit 0

NoJava:
say 'Java could not be started; standard error says why, and',
  'docs/troubleshooting.md what to do.'
exit 1
