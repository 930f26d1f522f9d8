/* A million results in a heap of 32 MB. Every LocalDate that a BSF call
   returns becomes a bean; kept for good, a million of them with their names
   would need several times that heap and end in an OutOfMemoryError. The
   first half releases each result with releaseBean, the second half makes
   its results inside scopes of a hundred calls each. The resident size may
   not grow over the second half beyond a bound that kept beans exceed.
   The heap is committed and touched from the start, and a short run of
   scopes comes before the baseline, so that neither the heap's growth to its
   limit nor the compilation of the scope path counts as growth.
   Like memory.rexx this runs without -Xcheck:jni, which would make the loop
   a crawl; the examples of docs/commands.md run the same commands with it. */
call RxFuncAdd 'ProbeRss', 'kelvane_probe', 'ProbeRss'
call RxFuncAdd 'BsfLoadFuncs', 'Kelvane_OREXX', 'BsfLoadFuncs'
call EXPECT BsfLoadFuncs(), 0, 'BsfLoadFuncs'
call EXPECT BsfLoadJava('-Xmx32m', '-Xms32m', '-XX:+AlwaysPreTouch'), 0, 'BsfLoadJava'
call BSF 'registerBean', 'first', 'java.lang.StringBuilder', 'kept'

calls = 1000000
half = calls % 2
wrong = 0
do i = 1 to half
  day = BSF('invokeStatic', 'java.time.LocalDate', 'of', 2024, 1 + i // 12, 1 + i // 28)
  if BSF('invoke', day, 'getDayOfMonth') \= 1 + i // 28 then wrong = wrong + 1
  if BSF('releaseBean', day) \= 1 then wrong = wrong + 1
end
call EXPECT wrong, 0, 'each released result was the right day'
call Scopes 100
baseline = ProbeRss()
call Scopes half / 100
final = ProbeRss()
call EXPECT wrong, 0, 'each scope released its hundred results'
say 'resident kB after' half 'calls:' baseline', after' calls':' final
call EXPECT final - baseline < 16384, 1, 'growth of' final - baseline 'kB stays under 16 MB'
call EXPECT BSF('invoke', 'first', 'toString'), 'kept', 'a named bean stays'
call EXPECT BsfUnloadJava(), 0, 'BsfUnloadJava'
exit 0

/* Makes a hundred results in each of the given number of scopes. */
Scopes:
do i = 1 to arg(1)
  call BSF 'beginScope'
  do j = 1 to 100
    day = BSF('invokeStatic', 'java.time.LocalDate', 'of', 2024, 1 + j // 12, 1 + j // 28)
  end
  if BSF('endScope') \= 100 then wrong = wrong + 1
end
return
