/* Run by JavaRunsRexx.java: greets every name in the Java list that the
   program declared as the bean "names", then adds a name of its own. */
greeting = ''
do i = 0 to BSF('invoke', 'names', 'size') - 1
  greeting = greeting || 'Hello,' BSF('invoke', 'names', 'get', i) || '! '
end
call BSF 'invoke', 'names', 'add', 'Rexx'
return strip(greeting)
