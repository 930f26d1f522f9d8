/* A million BSF calls in steady memory. On this thread, which has no Java
   frame, a local reference that BSF forgot would live for good, with the
   Java objects it holds; so would a result buffer or a converted text left
   behind. The loop mixes calls that return a text with calls that fail, so
   both branches run. The resident size after a warm-up (the JIT compilers
   settle within the first half) is the baseline; the growth over the second
   half must stay within a bound that a leak of even one reference per call
   exceeds several times over, and the 64 MB heap would not hold what such
   a leak keeps alive for long either.

   This one program runs without -Xcheck:jni: that check scans the local
   references on every JNI call, so a leak would turn the loop into a crawl
   instead of showing as memory. Every other program runs with it. */
call RxFuncAdd 'ProbeCall', 'kelvane_probe', 'ProbeCall'
call RxFuncAdd 'ProbeRss', 'kelvane_probe', 'ProbeRss'
call RxFuncAdd 'BsfLoadFuncs', 'Kelvane_OREXX', 'BsfLoadFuncs'
call EXPECT BsfLoadFuncs(), 0, 'BsfLoadFuncs'
call EXPECT BsfLoadJava('-Xms64m', '-Xmx64m'), 0, 'BsfLoadJava'
call EXPECT BsfShowErrorMessage(0), 0, 'exception descriptions off'
call EXPECT BSF('registerBean', 'answer', 'java.lang.Integer', 42), 'answer', 'a bean to look up'

calls = 1000000
warmUp = 500000
failures = 0
do i = 1 to calls
  if i // 16 = 0 then do
    /* lookupBean without its name fails on the Java side. */
    if ProbeCall('BSF', 'lookupBean') == '40 novalue' then failures = failures + 1
  end
  else if BSF('lookupBean', 'answer') \== 42 then
    call EXPECT 'wrong answer', 42, 'call' i
  if i = warmUp then baseline = ProbeRss()
end
final = ProbeRss()
growth = final - baseline
say 'resident kB after' warmUp 'calls:' baseline', after' calls':' final
call EXPECT failures, calls % 16, 'every failing call failed'
call EXPECT growth < 8192, 1, 'growth of' growth 'kB over' calls - warmUp 'calls stays under 8 MB'
call EXPECT BsfUnloadJava(), 0, 'BsfUnloadJava'
exit 0
