package org.telvix.bsf.engines.rexx.stress;

import java.io.BufferedReader;
import java.io.StringReader;
import java.io.StringWriter;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Random;
import java.util.concurrent.CancellationException;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicLong;
import java.util.concurrent.atomic.AtomicReference;

import javax.script.Bindings;
import javax.script.Compilable;
import javax.script.ScriptContext;
import javax.script.ScriptEngine;
import javax.script.ScriptEngineManager;
import javax.script.ScriptException;
import javax.script.SimpleScriptContext;

import org.apache.bsf.BSFException;
import org.telvix.bsf.engines.rexx.Java4Rexx;
import org.telvix.bsf.engines.rexx.RexxAndJava;
import org.telvix.bsf.engines.rexx.RexxRun;
import org.telvix.bsf.engines.rexx.RexxScriptEngine;

/**
 * The stress from Java first: Java threads run random Rexx scripts in every
 * way Java has (a {@link RexxRun} with random options, the plain
 * {@code jniRexxStart}, the javax.script engine with bindings, compiled,
 * with timeouts and on tasks that are cancelled), while a halter thread
 * halts the runs it finds and interrupts the threads that wait for the
 * engine. Every step's outcome must be one that its script allows: its
 * result, its planned error, a refusal of what Rexx cannot take, or a
 * halt where one may have come; the console lines of a completed run are
 * those it said. The native program that starts this class checks the
 * library's registry once it returns.
 */
public final class JavaFirstStress {

    private final long seed;
    private final long deadline;
    private final long iterations;
    private final boolean nestedRuns;
    private final boolean trace;
    private final AtomicBoolean stop = new AtomicBoolean();
    private final AtomicLong started = new AtomicLong();
    private final AtomicLong completed = new AtomicLong();
    private final AtomicLong haltsSent = new AtomicLong();
    private final AtomicReference<String> failure = new AtomicReference<>();
    private final Slot[] slots;
    private final ExecutorService tasks = Executors.newCachedThreadPool(r -> {
        Thread thread = new Thread(null, r, "stress-task", 64L << 20);
        thread.setDaemon(true);
        return thread;
    });

    /** What the halter may reach of one runner thread. */
    private static final class Slot {
        Thread thread;
        RexxRun run;            // the RexxRun in progress, or null
        boolean waitsForEngine; // an interrupt now halts its engine run
    }

    private JavaFirstStress(long seed, int seconds, long iterations, int threads, boolean nestedRuns,
                            boolean trace) {
        this.seed = seed;
        this.deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(seconds);
        this.iterations = iterations;
        this.nestedRuns = nestedRuns;
        this.trace = trace;
        this.slots = new Slot[threads];
    }

    /**
     * Runs the stress; called by the native program.
     *
     * @return the report line
     * @throws AssertionError for the first outcome that no script allows,
     *         naming the thread, the step and the script
     */
    public static String run(long seed, int seconds, long iterations, int threads, boolean nestedRuns,
                             boolean trace) throws Exception {
        Java4Rexx.loadLibrary();
        return new JavaFirstStress(seed, seconds, iterations, threads, nestedRuns, trace).go();
    }

    private String go() throws Exception {
        List<Thread> runners = new ArrayList<>();
        for (int i = 0; i < slots.length; i++) {
            int index = i;
            slots[i] = new Slot();
            // Regina needs a deeper stack than Java gives its threads.
            Thread thread = new Thread(null, () -> runSlot(index), "stress-" + i, 64L << 20);
            slots[i].thread = thread;
            runners.add(thread);
        }
        Thread halter = new Thread(this::halt, "stress-halter");
        runners.forEach(Thread::start);
        halter.start();
        for (Thread runner : runners) {
            runner.join();
        }
        stop.set(true);
        halter.join();
        tasks.shutdownNow();
        if (!tasks.awaitTermination(60, TimeUnit.SECONDS)) {
            fail("the engine's tasks did not end");
        }
        if (failure.get() != null) {
            throw new AssertionError(failure.get());
        }
        return "java first: " + completed.get() + " runs on " + slots.length + " threads, "
                + Script.haltedCount.get() + " halted, " + Script.plannedCount.get()
                + " planned errors or refusals, " + haltsSent.get() + " halts or interrupts sent";
    }

    private void fail(String what) {
        failure.compareAndSet(null, what);
        stop.set(true);
    }

    private boolean takeStep() {
        if (stop.get() || System.nanoTime() - deadline > 0) {
            stop.set(true);
            return false;
        }
        if (iterations > 0 && started.incrementAndGet() > iterations) {
            stop.set(true);
            return false;
        }
        return true;
    }

    private void halt() {
        Random random = new Random(seed ^ 0x5EED);
        while (!stop.get()) {
            try {
                Thread.sleep(0, random.nextInt(999_999));
            } catch (InterruptedException e) {
                return;
            }
            Slot slot = slots[random.nextInt(slots.length)];
            synchronized (slot) {
                if (slot.run != null) {
                    slot.run.halt();
                    haltsSent.incrementAndGet();
                } else if (slot.waitsForEngine) {
                    slot.thread.interrupt();
                    haltsSent.incrementAndGet();
                }
            }
        }
    }

    // --- The runner threads ---

    private void runSlot(int index) {
        RexxAndJava peer = new RexxAndJava();
        RexxScriptEngine engine = (RexxScriptEngine) new ScriptEngineManager().getEngineByName("rexx");
        for (long step = 0; takeStep(); step++) {
            Random random = stepRandom(index, step);
            int way = random.nextInt(10);
            Script script = Script.make(random, index, step, way, nestedRuns);
            if (trace) {
                System.err.println("stress: thread " + index + " step " + step + " way " + way + ":\n"
                        + script.source);
            }
            String problem;
            try {
                problem = runOnce(index, way, peer, engine, script, random);
            } catch (Throwable t) {
                problem = "threw " + describe(t);
            }
            synchronized (slots[index]) {
                slots[index].run = null;
                slots[index].waitsForEngine = false;
                Thread.interrupted();
            }
            if (problem == null && RexxRun.isRunningOnThisThread()) {
                problem = "a run is still recorded on the thread";
            }
            if (problem != null) {
                fail("thread " + index + " step " + step + " way " + way + ": " + problem + "\nscript:\n"
                        + script.source + "\narguments: " + Arrays.toString(script.arguments));
                return;
            }
            completed.incrementAndGet();
        }
    }

    private Random stepRandom(int slot, long step) {
        long x = seed ^ (slot * 0x9E3779B97F4A7C15L) ^ (step * 0xBF58476D1CE4E5B9L);
        return new Random(x ^ (x >>> 29));
    }

    /** Runs one step; null when its outcome is one the script allows, else what is wrong. */
    private String runOnce(int index, int way, RexxAndJava peer, RexxScriptEngine engine, Script script,
                           Random random) throws Exception {
        switch (way) {
            case 0:
            case 1:
            case 2:
            case 3:
                return viaRexxRun(index, peer, script, random);
            case 4:
            case 5:
                try {
                    return script.check(peer.jniRexxStart(script.name, script.source, script.arguments), null,
                            false);
                } catch (BSFException e) {
                    return script.checkFailure(e.getMessage(), -1, false);
                }
            default:
                return viaEngine(index, way, engine, script, random);
        }
    }

    private String viaRexxRun(int index, RexxAndJava peer, Script script, Random random) throws Exception {
        RexxRun run = new RexxRun(peer, script.name, script.source).arguments(script.arguments);
        StringWriter out = null;
        if (script.console) {
            out = new StringWriter();
            run.console(out, new StringWriter(), new BufferedReader(new StringReader(script.input)));
        }
        for (int i = 0; i < script.variables.length; i++) {
            run.variable(script.variables[i], script.values[i]);
        }
        if (random.nextBoolean()) {
            run.collectVariables();
        }
        if (random.nextInt(4) == 0) {
            run.keepImage();
        }
        synchronized (slots[index]) {
            slots[index].run = run;
        }
        try {
            String result = run.run();
            return script.check(result, out, true);
        } catch (RexxRun.Failure e) {
            if (e.getErrorNumber() == 4 && !e.isHalted()) {
                return "error 4 that does not say it was halted: " + e.getMessage();
            }
            return script.checkFailure(e.getMessage(), e.getErrorNumber(), true);
        } catch (BSFException e) {
            return script.checkFailure(e.getMessage(), -1, true);
        }
    }

    private String viaEngine(int index, int way, RexxScriptEngine engine, Script script, Random random)
            throws Exception {
        ScriptContext context = new SimpleScriptContext();
        StringWriter out = new StringWriter();
        context.setWriter(out);
        context.setErrorWriter(new StringWriter());
        context.setReader(new BufferedReader(new StringReader(script.input)));
        Bindings bindings = engine.createBindings();
        for (int i = 0; i < script.variables.length; i++) {
            bindings.put(script.variables[i], script.values[i]);
        }
        bindings.put("list", new ArrayList<>(List.of("a", "b")));
        bindings.put(ScriptEngine.ARGV, script.arguments);
        context.setBindings(bindings, ScriptContext.ENGINE_SCOPE);
        if (random.nextInt(3) == 0) {
            context.setAttribute(RexxScriptEngine.TIMEOUT, 1L + random.nextInt(40), ScriptContext.ENGINE_SCOPE);
        }
        try {
            Object result;
            if (way == 9) {
                Future<Object> task = tasks.submit(() -> engine.eval(script.source, context));
                if (random.nextBoolean()) {
                    Thread.sleep(random.nextInt(3));
                    task.cancel(true);
                }
                try {
                    result = task.get();
                } catch (CancellationException e) {
                    return null;
                } catch (ExecutionException e) {
                    throw e.getCause() instanceof Exception ? (Exception) e.getCause() : e;
                }
            } else {
                synchronized (slots[index]) {
                    slots[index].waitsForEngine = true;
                }
                if (way == 8) {
                    result = ((Compilable) engine).compile(script.source).eval(context);
                } else {
                    result = engine.eval(script.source, context);
                }
            }
            return script.check(result == null ? null : result.toString(), out, true);
        } catch (ScriptException e) {
            return script.checkFailure(e.getMessage(), -1, true);
        }
    }

    static String describe(Throwable t) {
        StringWriter text = new StringWriter();
        t.printStackTrace(new java.io.PrintWriter(text));
        return text.toString();
    }

    /**
     * One random script with what it must give. It builds its result from
     * its arguments and from Java's answers, so that a wrong conversion or
     * a call that reached the wrong peer shows.
     */
    static final class Script {
        String name;
        String source;
        String[] arguments;
        String[] variables = new String[0];
        String[] values = new String[0];
        String input = "";
        boolean console;
        String expected;            // the result, when the script gets to its end
        final List<String> said = new ArrayList<>();
        int plannedError;           // 0: none
        String refusal;             // the text of a refusal of the whole run, or null
        boolean trapsHalt;

        private static final String[] PIECES = {
            "", "0", "7", "-1", "1e3", " x ", "\u00e9\u20ac\ud83d\ude00", "a\u0000b", "%s", "null", "'\"",
        };
        private static final String[][] RUNTIME_ERRORS = {
            {"x = 1 / 0", "42"}, {"x = 'a' + 1", "41"}, {"interpret 'x = ('", "36"}, {"signal NoSuchLabel", "16"},
            {"x = abs('q')", "40"}, {"call BSF 'invoke', 'noSuchBean', 'x'", "40"},
        };
        private static final String[][] PARSE_ERRORS = {
            {"do", "14"}, {"end", "10"}, {"x = 'cut", "6"}, {"y = (1", "36"}, {"if then nop", "64"},
        };

        static Script make(Random random, int slot, long step, int way, boolean nestedRuns) {
            Script s = new Script();
            boolean engine = way >= 6;
            boolean plain = way == 4 || way == 5;
            // Each script has a name of its own: a run tells its parse errors
            // from other threads' error lines by its program's name, so two
            // runs under the default name at once may still take each other's.
            s.name = "stress_" + slot + "x" + step;
            s.console = engine || (!plain && random.nextBoolean());
            s.trapsHalt = random.nextBoolean();
            int count = random.nextInt(random.nextInt(20) == 0 ? 40 : 8);
            s.arguments = new String[count];
            int present = 0;
            for (int i = 0; i < count; i++) {
                s.arguments[i] = random.nextInt(5) == 0 ? null : text(random, true);
                if (s.arguments[i] != null) {
                    present = i + 1;
                }
            }
            if (count > 32) {
                s.refusal = "at most 32 arguments";
            }
            StringBuilder src = new StringBuilder();
            StringBuilder expected = new StringBuilder("r");
            // Java's exceptions in BSF calls are expected: not described.
            src.append("call BsfShowErrorMessage 0; r = 'r'\n");
            // Regina drops omitted arguments at the end.
            src.append("do i = 1 to arg(); if arg(i, 'E') then r = r'.'length(arg(i)); else r = r'.o'; end\n");
            for (int i = 0; i < present; i++) {
                expected.append('.').append(s.arguments[i] == null ? "o"
                        : String.valueOf(s.arguments[i].getBytes(StandardCharsets.UTF_8).length));
            }
            if (s.trapsHalt) {
                src.append("signal on halt name Halted\n");
            }
            if (!plain) {
                int variables = random.nextInt(3);
                s.variables = new String[variables];
                s.values = new String[variables];
                for (int i = 0; i < variables; i++) {
                    s.variables[i] = "given" + i;
                    s.values[i] = String.valueOf(random.nextInt(1000));
                }
            }
            List<String> lines = new ArrayList<>();
            for (int i = 0, n = 1 + random.nextInt(15); i < n; i++) {
                s.statement(random, src, expected, lines, engine, plain, nestedRuns, i);
            }
            s.input = String.join("\n", lines) + (lines.isEmpty() ? "" : "\n");
            int fault = random.nextInt(12);
            if (fault == 0) {
                String[] error = PARSE_ERRORS[random.nextInt(PARSE_ERRORS.length)];
                src.append(error[0]).append('\n');
                s.plannedError = Integer.parseInt(error[1]);
            } else if (fault <= 2) {
                String[] error = RUNTIME_ERRORS[random.nextInt(RUNTIME_ERRORS.length)];
                src.append(error[0]).append('\n');
                s.plannedError = Integer.parseInt(error[1]);
            } else if (fault == 3 && s.refusal == null) {
                src.append("x = 'a\u0000b'\n");
                s.refusal = "contains a NUL character";
            }
            src.append("return r\nHalted: exit 'halted'\n");
            src.append("Try: signal on syntax name TryFailed; interpret 'x =' arg(1); return 1\n");
            src.append("TryFailed: return 0\n");
            src.append("Depth: if arg(1) = 0 then return 'd'; return Depth(arg(1) - 1)\n");
            s.source = src.toString();
            s.expected = expected.toString();
            return s;
        }

        private void statement(Random random, StringBuilder src, StringBuilder expected, List<String> lines,
                               boolean engine, boolean plain, boolean nestedRuns, int index) {
            switch (random.nextInt(nestedRuns ? 11 : 10)) {
                case 0: {
                    int a = random.nextInt(2001) - 1000;
                    int b = random.nextInt(2001) - 1000;
                    src.append("r = r'.'BSF('invokeStatic', 'java.lang.Math', 'max', ").append(a).append(", ")
                            .append(b).append(")\n");
                    expected.append('.').append(Math.max(a, b));
                    break;
                }
                case 1: {
                    // A text of up to 64 KB, written as copies of a piece: a
                    // clause holds at most 1024 characters.
                    byte[] piece = text(random, false).getBytes(StandardCharsets.UTF_8);
                    int copies = random.nextInt(4) == 0 ? 1 + random.nextInt(65536 / Math.max(1, piece.length)) : 1;
                    src.append("r = r'.'length(BSF('invokeStatic', 'java.util.Objects', 'toString', copies(x2c('")
                            .append(hex(piece)).append("'), ").append(copies).append(")))\n");
                    expected.append('.').append(piece.length * copies);
                    break;
                }
                case 2:
                    if (console) {
                        String line = "said " + index;
                        src.append("say '").append(line).append("'\n");
                        said.add(line);
                    }
                    break;
                case 3:
                    src.append("s = ''; do i = 1 to ").append(random.nextInt(3000))
                            .append("; s = right(s || i, 30); end\n");
                    break;
                case 4:
                    if (variables.length > 0) {
                        int which = random.nextInt(variables.length);
                        src.append("r = r'.'").append(variables[which]).append('\n');
                        expected.append('.').append(values[which]);
                    }
                    break;
                case 5:
                    if (console) {
                        String line = "line" + index;
                        lines.add(line);
                        src.append("parse pull got; r = r'.'got\n");
                        expected.append('.').append(line);
                    }
                    break;
                case 6: {
                    boolean works = random.nextBoolean();
                    src.append(works ? "r = r'.'Try(\"BSF('invokeStatic', 'java.lang.Math', 'abs', -3)\")\n"
                            : "r = r'.'Try(\"BSF('invoke', 'noSuchBean', 'x')\")\n");
                    expected.append(works ? ".1" : ".0");
                    break;
                }
                case 7:
                    if (engine) {
                        src.append("r = r'.'BSF('invoke', list, 'size')\n");
                        expected.append(".2");
                    }
                    break;
                case 8:
                    src.append("r = r'.'Depth(").append(random.nextInt(10)).append(")\n");
                    expected.append(".d");
                    break;
                case 9:
                    src.append("call BSF 'invokeStatic', 'java.lang.Thread', 'sleep', ").append(random.nextInt(3))
                            .append('\n');
                    break;
                default:
                    // A routine behind a Java interface, run nested in the BSF call.
                    src.append("f = BSF('createProxy', 'source', 'return arg(2)''!''', ")
                            .append("'java.util.function.Function')\n");
                    src.append("r = r'.'BSF('invoke', f, 'apply', 'n')\n");
                    expected.append(".n!");
            }
        }

        /** A random text; `anyLength` allows one of up to some 80,000 characters. */
        private static String text(Random random, boolean anyLength) {
            switch (random.nextInt(anyLength ? 4 : 3)) {
                case 0:
                    return PIECES[random.nextInt(PIECES.length)];
                case 1:
                    return "w" + random.nextInt(1000);
                case 3:
                    return PIECES[random.nextInt(PIECES.length)].repeat(1 + random.nextInt(8000));
                default: {
                    StringBuilder text = new StringBuilder();
                    for (int i = random.nextInt(12); i > 0; i--) {
                        int c = random.nextInt(0x3000);
                        if (c >= 0xD800 && c < 0xE000) {
                            c = 'x';
                        }
                        text.append((char) c);
                    }
                    return text.toString();
                }
            }
        }

        private static String hex(byte[] bytes) {
            StringBuilder hex = new StringBuilder();
            for (byte b : bytes) {
                hex.append(String.format("%02X", b & 0xFF));
            }
            return hex.toString();
        }

        /** A run that ended normally with `result`; `out` holds its SAY lines when it had a console. */
        String check(String result, StringWriter out, boolean mayBeHalted) {
            if (refusal != null) {
                return "ran although it should have been refused (" + refusal + "), gave " + result;
            }
            if (trapsHalt && "halted".equals(result)) {
                if (!mayBeHalted) {
                    return "halted, although nothing halted it";
                }
                halted();
                return null;
            }
            if (plannedError != 0) {
                return "gave " + result + ", not its planned error " + plannedError;
            }
            if (!expected.equals(result)) {
                return "gave " + abbreviated(result) + ", not " + abbreviated(expected);
            }
            if (out != null && console) {
                List<String> seen = out.toString().isEmpty() ? List.of()
                        : Arrays.asList(out.toString().split(System.lineSeparator()));
                if (!seen.equals(said)) {
                    return "said " + seen + ", not " + said;
                }
            }
            return null;
        }

        /**
         * A run that failed with `message` and, where known, the Rexx error
         * `number` (-1 when only the message tells).
         */
        String checkFailure(String message, int number, boolean mayBeHalted) {
            String text = String.valueOf(message);
            if (refusal != null && text.contains(refusal)) {
                return counted();
            }
            boolean wasHalted = number == 4 || text.contains("was halted") || text.contains("Error 4 running");
            if (wasHalted) {
                if (!mayBeHalted) {
                    return "halted, although nothing halted it: " + text;
                }
                halted();
                return null;
            }
            if (plannedError == 0) {
                return refusal != null ? "not refused with '" + refusal + "': " + abbreviated(text)
                        : "failed: " + abbreviated(text);
            }
            boolean matches = number >= 0 ? number == plannedError
                    : text.contains("Rexx error " + plannedError) || text.contains("Error " + plannedError + " ")
                            || text.contains("error # [-" + plannedError + "]");
            return matches ? counted() : "failed other than planned (error " + plannedError + "): " + abbreviated(text);
        }

        private String counted() {
            plannedCount.incrementAndGet();
            return null;
        }

        private void halted() {
            haltedCount.incrementAndGet();
        }

        private static String abbreviated(String text) {
            return text == null ? "null" : text.length() > 300 ? text.substring(0, 300) + "..." : text;
        }

        static final AtomicLong plannedCount = new AtomicLong();
        static final AtomicLong haltedCount = new AtomicLong();
    }
}
