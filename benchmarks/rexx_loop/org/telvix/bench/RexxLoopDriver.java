package org.telvix.bench;

import java.util.Arrays;
import java.util.List;

import org.apache.bsf.BSFManager;
import org.telvix.bsf.engines.rexx.Java4Rexx;
import org.telvix.bsf.engines.rexx.RexxAccessPolicy;
import org.telvix.bsf.engines.rexx.RexxAndJava;
import org.telvix.bsf.engines.rexx.RexxRun;

/**
 * Times calls from a Rexx loop, end to end: each case is one Rexx program,
 * run through jniRexxStart, that makes one call in a loop and times it with
 * time('E'); each round runs every case once. Prints one line per case, "name TAB median-ns TAB
 * rounds", the nanoseconds being those of one call, loop included.
 *
 * <p>Arguments: rounds, calls per round and, optionally, a regular
 * expression that picks the cases to run by name. The system property
 * kelvane.bench.reference names the file of kelvane_bench_reference.
 */
public final class RexxLoopDriver {

    /**
     * One case: its peer, the setup clauses, the timed expression, its
     * answer, and whether it runs as a RexxRun (as the engines run scripts,
     * in the restricted interpreter when the peer's policy is untrusted)
     * rather than through jniRexxStart.
     */
    private record LoopCase(String name, RexxAndJava peer, String setup, String call,
                            String answer, boolean asRun) {
        LoopCase(String name, RexxAndJava peer, String setup, String call, String answer) {
            this(name, peer, setup, call, answer, false);
        }
    }

    // The end-to-end calls, with the clauses that make their beans.
    private static final String ABS = "BSF('invokeStatic', 'java.lang.Math', 'abs', '-5')";
    private static final String NEW_LIST =
            "list = BSF('registerBean', '', 'java.util.ArrayList')";
    private static final String SIZE = "BSF('invoke', list, 'size')";
    private static final String NEW_SUBJECT =
            "subject = BSF('registerBean', '', 'org.telvix.bench.Subject')";
    private static final String FIELD = "BSF('getFieldValue', subject, 'count')";

    /** The stand-alone peer of {@link #timeRound}, made on its first call. */
    private static RexxAndJava roundPeer;

    private RexxLoopDriver() {
    }

    /**
     * One round of an end-to-end case ("abs", "size" or "field") with a
     * stand-alone peer, for a program that times its own calls between such
     * rounds in the same process (benchmarks/jpype_calls.py), so that both
     * meet the machine in the same state.
     *
     * @param name the case
     * @param calls the calls in the round
     * @return the nanoseconds of one call, loop included
     * @throws Exception when the case is unknown or its answer is wrong
     */
    public static synchronized double timeRound(String name, int calls) throws Exception {
        if (roundPeer == null) {
            Java4Rexx.loadLibrary();
            roundPeer = new RexxAndJava();
        }
        LoopCase c = switch (name) {
            case "abs" -> new LoopCase(name, roundPeer, "", ABS, "5");
            case "size" -> new LoopCase(name, roundPeer, NEW_LIST, SIZE, "0");
            case "field" -> new LoopCase(name, roundPeer, NEW_SUBJECT, FIELD, "7");
            default -> throw new IllegalArgumentException("no such case: " + name);
        };
        return timeLoop(c, 1, calls)[0];
    }

    public static void main(String[] args) throws Exception {
        int rounds = Integer.parseInt(args[0]);
        int calls = Integer.parseInt(args[1]);
        System.load(System.getProperty("kelvane.bench.reference"));
        Java4Rexx.loadLibrary();
        TrivialPeer trivial = new TrivialPeer();
        BenchReference.install(trivial);

        RexxAndJava alone = new RexxAndJava();
        RexxAndJava bound = new RexxAndJava(new BSFManager());
        // The same calls under an untrusted policy that allows just them.
        RexxAndJava untrusted = alone.withAccessPolicy(RexxAccessPolicy.untrusted()
                .allowMember("java.lang.Math", "abs").allowMember("java.util.ArrayList", "new")
                .allowMember("java.util.List", "size").allowClass(Subject.class));
        String three = "'invoke', 'list', 'size'";
        List<LoopCase> all = List.of(
                new LoopCase("ref_empty_loop", alone, "", "i", null),
                new LoopCase("ref_regina_call", alone, "", "RefNop(" + three + ")", "1"),
                new LoopCase("ref_jni_call", alone, "", "RefCall(" + three + ")", "1"),
                new LoopCase("ref_raw_upcall", alone, "", "RefUpcall(" + three + ")", "1"),
                new LoopCase("bsf_trivial_peer", trivial, "", "BSF(" + three + ")", "1"),
                new LoopCase("abs", alone, "", ABS, "5"),
                new LoopCase("abs_manager", bound, "", ABS, "5"),
                new LoopCase("size", alone, NEW_LIST, SIZE, "0"),
                new LoopCase("size_manager", bound, NEW_LIST, SIZE, "0"),
                new LoopCase("field", alone, NEW_SUBJECT, FIELD, "7"),
                new LoopCase("field_manager", bound, NEW_SUBJECT, FIELD, "7"),
                new LoopCase("abs_untrusted", untrusted, "", ABS, "5"),
                new LoopCase("size_untrusted", untrusted, NEW_LIST, SIZE, "0"),
                new LoopCase("field_untrusted", untrusted, NEW_SUBJECT, FIELD, "7"),
                new LoopCase("abs_run", alone, "", ABS, "5", true),
                new LoopCase("size_run", alone, NEW_LIST, SIZE, "0", true),
                new LoopCase("field_run", alone, NEW_SUBJECT, FIELD, "7", true),
                new LoopCase("abs_run_restricted", untrusted, "", ABS, "5", true),
                new LoopCase("size_run_restricted", untrusted, NEW_LIST, SIZE, "0", true),
                new LoopCase("field_run_restricted", untrusted, NEW_SUBJECT, FIELD, "7", true));
        String pick = args.length > 2 ? args[2] : ".*";
        List<LoopCase> cases = all.stream().filter(c -> c.name().matches(pick)).toList();

        // The rounds of all cases take turns, so that a change in the load of
        // the machine falls on every case alike.
        for (LoopCase c : cases) {
            timeLoop(c, 5, calls);  // lets the JIT settle first
        }
        double[][] nanos = new double[cases.size()][rounds];
        for (int r = 0; r < rounds; ++r) {
            for (int i = 0; i < cases.size(); ++i) {
                nanos[i][r] = timeLoop(cases.get(i), 1, calls)[0];
            }
        }
        for (int i = 0; i < cases.size(); ++i) {
            System.out.println(line(cases.get(i).name(), nanos[i], rounds));
        }
        if ("java_abs".matches(pick)) {
            timeJavaCalls(alone, "", rounds, calls);
            timeJavaCalls(untrusted, "_untrusted", rounds, calls);
        }
        if (!"run_jniRexxStart".matches(pick) && !"ref_RexxStart".matches(pick)) {
            return;
        }
        timeRuns(alone, 1, calls / 20 + 1);
        double[] viaJava = timeRuns(alone, rounds, calls / 20 + 1);
        double[] bare = timeBareRuns(rounds, calls / 20 + 1);
        System.out.println(line("run_jniRexxStart", viaJava, rounds));
        System.out.println(line("ref_RexxStart", bare, rounds));
    }

    private static final String RUN_SCRIPT = "return 1";

    /** Per-call nanoseconds of each round of one loop case. */
    private static double[] timeLoop(LoopCase c, int rounds, int calls) throws Exception {
        String check = c.answer() == null ? ""
                : "x = " + c.call() + "; if x \\== '" + c.answer()
                  + "' then return 'FAIL: got' x\n";
        String program = "parse arg rounds, calls\n" + c.setup() + "\n" + check
                + "times = ''\n"
                + "do r = 1 to rounds\n"
                + "  call time 'R'\n"
                + "  do i = 1 to calls\n"
                + "    x = " + c.call() + "\n"
                + "  end\n"
                + "  times = times time('E')\n"
                + "end\n"
                + "return times\n";
        String[] args = {Integer.toString(rounds), Integer.toString(calls)};
        String out = c.asRun() ? new RexxRun(c.peer(), c.name() + ".rex", program).arguments(args).run()
                : c.peer().jniRexxStart(c.name() + ".rex", program, args);
        if (out == null || out.startsWith("FAIL")) {
            throw new IllegalStateException(c.name() + ": " + out);
        }
        String[] words = out.trim().split("\\s+");
        double[] nanos = new double[words.length];
        for (int i = 0; i < words.length; ++i) {
            nanos[i] = Double.parseDouble(words[i]) * 1e9 / calls;
        }
        return nanos;
    }

    /**
     * Prints the command layer's share: the same commands given straight to
     * javaCallBSF from a Java loop, with no Rexx and no JNI.
     */
    private static void timeJavaCalls(RexxAndJava peer, String suffix, int rounds, int calls)
            throws Exception {
        String list = peer.javaCallBSF(new String[] {"registerBean", "", "java.util.ArrayList"});
        String subject = peer.javaCallBSF(
                new String[] {"registerBean", "", "org.telvix.bench.Subject"});
        String[][] commands = {
            {"invokeStatic", "java.lang.Math", "abs", "-5"},
            {"invoke", list, "size"},
            {"getFieldValue", subject, "count"},
        };
        String[] names = {"java_abs", "java_size", "java_field"};
        String[] answers = {"5", "0", "7"};
        for (int c = 0; c < commands.length; ++c) {
            double[] nanos = new double[rounds];
            for (int r = -2; r < rounds; ++r) {  // two rounds for the JIT first
                long start = System.nanoTime();
                for (int i = 0; i < calls; ++i) {
                    // A fresh array per call, as the bridge makes one.
                    String answer = peer.javaCallBSF(commands[c].clone());
                    if (!answers[c].equals(answer)) {
                        throw new IllegalStateException(names[c] + ": got " + answer);
                    }
                }
                if (r >= 0) {
                    nanos[r] = (System.nanoTime() - start) / (double) calls;
                }
            }
            System.out.println(line(names[c] + suffix, nanos, rounds));
        }
    }

    /** Per-run nanoseconds of jniRexxStart, timed in Java. */
    private static double[] timeRuns(RexxAndJava peer, int rounds, int runs) throws Exception {
        double[] nanos = new double[rounds];
        for (int r = 0; r < rounds; ++r) {
            long start = System.nanoTime();
            for (int i = 0; i < runs; ++i) {
                if (!"1".equals(peer.jniRexxStart("run.rex", RUN_SCRIPT, null))) {
                    throw new IllegalStateException("run_jniRexxStart: wrong result");
                }
            }
            nanos[r] = (System.nanoTime() - start) / (double) runs;
        }
        return nanos;
    }

    /** Per-run nanoseconds of a bare RexxStart of the same script, in Regina's own interpreter. */
    private static double[] timeBareRuns(int rounds, int runs) {
        BenchReference.untouched(() -> BenchReference.rexxStartLoop(RUN_SCRIPT, runs));
        double[] nanos = new double[rounds];
        for (int r = 0; r < rounds; ++r) {
            long elapsed = BenchReference.untouched(() -> BenchReference.rexxStartLoop(RUN_SCRIPT, runs));
            if (elapsed < 0) {
                throw new IllegalStateException("ref_RexxStart: a run failed");
            }
            nanos[r] = elapsed / (double) runs;
        }
        return nanos;
    }

    /** One output line of the suite's drivers: the case, the median of its nanoseconds, the rounds. */
    static String line(String name, double[] nanos, int rounds) {
        double[] sorted = nanos.clone();
        Arrays.sort(sorted);
        int n = sorted.length;
        double median = n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
        return String.format("%s\t%.1f\t%d", name, median, rounds);
    }
}
