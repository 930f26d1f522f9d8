/* Runs every Rexx example of a Markdown file, each in a process of its own
   (one Java VM per process) with each of the given commands, and compares
   what it prints with the text block that follows it. The commands are
   separated by '|', as in "regina|java -jar kelvane.jar".
   Usage: command_examples doc workdir command['|'command...] */
parse arg doc workdir commands
runners = 0
do while commands \= ''
  parse var commands runner '|' commands
  runners = runners + 1
  runner.runners = strip(runner)
end
examples = 0
heading = ''
state = 'prose'
do while lines(doc) > 0
  line = linein(doc)
  select
    when left(line, 4) = '### ' & state = 'prose' then heading = substr(line, 5)
    when state = 'prose' & line = '```rexx' then do
      examples = examples + 1
      name.examples = heading
      code.examples.0 = 0
      want.examples.0 = 0
      state = 'code'
    end
    when state = 'code' & line = '```' then state = 'output'
    when state = 'code' then do
      k = code.examples.0 + 1
      code.examples.k = line
      code.examples.0 = k
    end
    when state = 'output' & line = '```rexx' then do
      say 'FAIL: the example of' name.examples 'has no output block'
      state = 'prose'
    end
    when state = 'output' & line = '```text' then state = 'text'
    when state = 'text' & line = '```' then state = 'prose'
    when state = 'text' then do
      k = want.examples.0 + 1
      want.examples.k = line
      want.examples.0 = k
    end
    otherwise nop
  end
end
if examples = 0 then
  say 'FAIL: no examples in' doc

do e = 1 to examples
  file = workdir'/example'e'.rexx'
  call stream file, 'c', 'open write replace'
  do k = 1 to code.e.0
    call lineout file, code.e.k
  end
  call stream file, 'c', 'close'
  do r = 1 to runners
    label = name.e '('filespec('name', word(runner.r, 1))')'
    drop out.
    address system runner.r file with output stem out.
    if rc \= 0 then
      say 'FAIL:' label': exited with' rc
    same = out.0 = want.e.0
    do k = 1 to min(out.0, want.e.0) while same
      same = out.k == want.e.k
    end
    if same then
      say 'ok -' label
    else do
      say 'FAIL:' label': the output differs from the documented one; it was:'
      do k = 1 to out.0
        say '  |'out.k
      end
    end
  end
end
exit 0
