package org.telvix.bench;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

import javax.script.Bindings;
import javax.script.Compilable;
import javax.script.CompiledScript;
import javax.script.ScriptContext;
import javax.script.ScriptEngine;
import javax.script.ScriptEngineManager;

import org.apache.bsf.BSFManager;
import org.telvix.bsf.engines.rexx.RexxAndJava;
import org.telvix.bsf.engines.rexx.RexxEngine;

/**
 * Times Kelvane's javax.script engine beside the JSR-223 engines a Java user
 * would compare it with, in one VM, the rounds of all engines and cases
 * taking turns. Prints one line per case and engine, "jsr223_CASE_ENGINE TAB
 * median-ns TAB rounds", the nanoseconds being those of one run (or of one
 * call of its loop, for the loop case), and the references of the same process:
 * a bare RexxStart of the tokenised image (in an interpreter as Regina makes
 * it, on a thread where Kelvane never runs), jniRexxStart and
 * BSFManager.eval of "return 1".
 *
 * <p>Arguments: rounds and runs per round (a case whose run is slow makes
 * fewer, some 20 ms of runs a round); the engines are those of the
 * class path among rexx, rhino, jython and groovy, and a missing one is told
 * on a line "skip ENGINE". With {@code --startup ENGINE} instead it times
 * one thing in a fresh VM: the engine found and its first eval, printed as
 * "jsr223_startup_ENGINE". The system property kelvane.bench.reference
 * names the file of kelvane_bench_reference.
 */
public final class Jsr223Driver {

    /** The engines by their JSR-223 names, with the texts of each case in their language. */
    private record Engine(String name, String trivial, String sum, String loop) {
    }

    /** The calls of the loop case in one run of its script. */
    private static final int LOOP_CALLS = 2000;

    private static final List<Engine> ENGINES = List.of(
            new Engine("rexx", "return 1", "return a+b+c+d+e",
                    "do i = 1 to " + LOOP_CALLS + "; x = BSF('invokeStatic', 'java.lang.Math', 'abs', '-5'); end;"
                            + " return x"),
            new Engine("rhino", "1", "a+b+c+d+e",
                    "var x; for (var i = 0; i < " + LOOP_CALLS + "; i++) { x = java.lang.Math.abs(-5); } x"),
            new Engine("jython", "1", "a+b+c+d+e",
                    "from java.lang import Math\nfor i in xrange(" + LOOP_CALLS + "):\n    x = Math.abs(-5)\n"),
            new Engine("groovy", "1", "a+b+c+d+e",
                    "def x; for (int i = 0; i < " + LOOP_CALLS + "; i++) { x = Math.abs(-5) }; x"));

    /** One timed thing: a name and one batch of runs, returning nanoseconds per run. */
    private interface Batch {
        double time(int runs) throws Exception;
    }

    /**
     * A timed thing, how many calls one of its runs makes, and how many runs
     * a batch of it makes: about {@link #BATCH_NANOS}, at most the runs
     * asked for.
     */
    private static final class Case {
        final String name;
        final Batch batch;
        final int calls;
        int runs;

        Case(String name, int calls, Batch batch) {
            this.name = name;
            this.calls = calls;
            this.batch = batch;
        }

        Case(String name, Batch batch) {
            this(name, 1, batch);
        }

        /** @return the nanoseconds of one run */
        double time() throws Exception {
            return batch.time(runs);
        }
    }

    private static final double BATCH_NANOS = 20e6;

    private Jsr223Driver() {
    }

    public static void main(String[] args) throws Exception {
        if (args.length == 2 && args[0].equals("--startup")) {
            startup(args[1]);
            return;
        }
        int rounds = Integer.parseInt(args[0]);
        int runs = Integer.parseInt(args[1]);
        ScriptEngineManager manager = new ScriptEngineManager();
        List<Case> cases = new ArrayList<>();
        for (Engine e : ENGINES) {
            if (manager.getEngineByName(e.name()) == null) {
                System.out.println("skip " + e.name());
                continue;
            }
            cases.addAll(casesOf(manager, e));
        }
        cases.addAll(references());

        for (Case c : cases) {
            // Lets the JIT settle first; a slow case makes fewer runs a batch.
            c.runs = 1;
            for (int i = 0; i < 6; ++i) {
                // Sized anew once the JIT has done its first work.
                double each = c.time();
                c.runs = (int) Math.max(1, Math.min(runs, BATCH_NANOS / each));
            }
        }
        double[][] nanos = new double[cases.size()][rounds];
        for (int r = 0; r < rounds; ++r) {
            // Each round starts with another case, so that no case always
            // follows the same one.
            for (int k = 0; k < cases.size(); ++k) {
                int i = (k + r) % cases.size();
                nanos[i][r] = cases.get(i).time();
            }
        }
        for (int i = 0; i < cases.size(); ++i) {
            Case c = cases.get(i);
            double[] perCall = nanos[i].clone();
            for (int r = 0; r < rounds; ++r) {
                perCall[r] /= c.calls;
            }
            System.out.println(RexxLoopDriver.line(c.name, perCall, rounds));
        }
    }

    private static List<Case> casesOf(ScriptEngineManager manager, Engine e) throws Exception {
        String tag = "_" + e.name();
        ScriptEngine trivialEngine = manager.getEngineByName(e.name());
        CompiledScript trivial = ((Compilable) trivialEngine).compile(e.trivial());
        check(e.name() + " compiled", trivial.eval(), 1);

        ScriptEngine sumEngine = manager.getEngineByName(e.name());
        Bindings bindings = sumEngine.getBindings(ScriptContext.ENGINE_SCOPE);
        for (String name : new String[] {"a", "b", "c", "d", "e"}) {
            bindings.put(name, 1);
        }
        CompiledScript sum = ((Compilable) sumEngine).compile(e.sum());
        check(e.name() + " bindings", sum.eval(), 5);

        ScriptEngine evalEngine = manager.getEngineByName(e.name());
        String source = e.trivial();
        check(e.name() + " eval", evalEngine.eval(source), 1);

        ScriptEngine loopEngine = manager.getEngineByName(e.name());
        CompiledScript loop = ((Compilable) loopEngine).compile(e.loop());
        loop.eval();

        return List.of(
                new Case("jsr223_compiled" + tag, runs -> {
                    long start = System.nanoTime();
                    for (int i = 0; i < runs; ++i) {
                        trivial.eval();
                    }
                    return (System.nanoTime() - start) / (double) runs;
                }),
                new Case("jsr223_bindings" + tag, runs -> {
                    long start = System.nanoTime();
                    for (int i = 0; i < runs; ++i) {
                        sum.eval();
                    }
                    return (System.nanoTime() - start) / (double) runs;
                }),
                new Case("jsr223_eval_again" + tag, runs -> {
                    long start = System.nanoTime();
                    for (int i = 0; i < runs; ++i) {
                        evalEngine.eval(source);
                    }
                    return (System.nanoTime() - start) / (double) runs;
                }),
                new Case("jsr223_java_call" + tag, LOOP_CALLS, runs -> {
                    long start = System.nanoTime();
                    for (int i = 0; i < runs; ++i) {
                        loop.eval();
                    }
                    return (System.nanoTime() - start) / (double) runs;
                }));
    }

    /** The references of this process: what Kelvane's runs cost below the engine. */
    private static List<Case> references() throws Exception {
        System.load(System.getProperty("kelvane.bench.reference"));
        RexxAndJava peer = new RexxAndJava();
        RexxEngine.register();
        BSFManager bsf = new BSFManager();
        check("jniRexxStart", peer.jniRexxStart("run.rex", "return 1", null), 1);
        check("BSFManager.eval", bsf.eval("rexx", "run.rex", 0, 0, "return 1"), 1);
        return List.of(
                new Case("jsr223_ref_image_RexxStart", runs -> bareImageRun(
                        BenchReference.untouched(() -> BenchReference.rexxStartImageLoop("return 1", runs)), runs)),
                new Case("jsr223_jniRexxStart", runs -> {
                    long start = System.nanoTime();
                    for (int i = 0; i < runs; ++i) {
                        peer.jniRexxStart("run.rex", "return 1", null);
                    }
                    return (System.nanoTime() - start) / (double) runs;
                }),
                new Case("jsr223_bsf_eval", runs -> {
                    long start = System.nanoTime();
                    for (int i = 0; i < runs; ++i) {
                        bsf.eval("rexx", "run.rex", 0, 0, "return 1");
                    }
                    return (System.nanoTime() - start) / (double) runs;
                }));
    }

    /** The nanoseconds of one bare run of the image, of a loop that took {@code elapsed} for {@code runs}. */
    private static double bareImageRun(long elapsed, int runs) {
        if (elapsed < 0) {
            throw new IllegalStateException("a bare RexxStart of the image failed");
        }
        return elapsed / (double) runs;
    }

    /** One fresh VM's time from looking for the engine to the end of its first eval. */
    private static void startup(String name) throws Exception {
        Engine e = ENGINES.stream().filter(x -> x.name().equals(name)).findFirst()
                .orElseThrow(() -> new IllegalArgumentException("no such engine: " + name));
        long start = System.nanoTime();
        ScriptEngine engine = new ScriptEngineManager().getEngineByName(name);
        if (engine == null) {
            System.out.println("skip " + name);
            return;
        }
        Object answer = engine.eval(e.trivial());
        long elapsed = System.nanoTime() - start;
        check(name + " startup", answer, 1);
        System.out.println(RexxLoopDriver.line("jsr223_startup_" + name, new double[] {elapsed}, 1));
    }

    private static void check(String what, Object answer, int expected) {
        if (answer == null || Double.parseDouble(answer.toString()) != expected) {
            throw new IllegalStateException(what + ": got " + answer + ", not " + expected);
        }
    }
}
