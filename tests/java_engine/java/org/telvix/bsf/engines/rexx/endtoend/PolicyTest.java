package org.telvix.bsf.engines.rexx.endtoend;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.io.StringReader;
import java.io.StringWriter;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.time.Duration;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.CopyOnWriteArrayList;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.logging.Handler;
import java.util.logging.LogRecord;
import java.util.logging.Logger;

import javax.script.ScriptContext;
import javax.script.ScriptEngine;
import javax.script.ScriptException;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.telvix.bsf.engines.rexx.BeanRegistry;
import org.telvix.bsf.engines.rexx.RexxAccessPolicy;
import org.telvix.bsf.engines.rexx.RexxAndJava;
import org.telvix.bsf.engines.rexx.RexxRun;
import org.telvix.bsf.engines.rexx.RexxScriptEngine;
import org.telvix.bsf.engines.rexx.RexxScriptEngineFactory;

/**
 * Scripts that a host did not write, run through the javax.script engine
 * under an untrusted policy and under the full one: each attack is refused,
 * reported and leaves nothing done under the first, and does what it tries
 * under the second.
 */
class PolicyTest {

    /** A host's bean with a field that the policy opens and one that it does not. */
    public static final class Account {
        public String owner = "ada";
        public String secret = "s3cret";
    }

    /** A host's bean whose one call waits. */
    public static final class Pause {
        public String sleep(long millis) throws InterruptedException {
            Thread.sleep(millis);
            return "slept";
        }
    }

    /**
     * A host's bean that holds the script in its call until the test lets it
     * go, and that runs a script of the host's own.
     */
    public static final class Gate {
        private final ScriptEngine host;
        final CountDownLatch entered = new CountDownLatch(1);
        final CountDownLatch released = new CountDownLatch(1);

        Gate(ScriptEngine host) {
            this.host = host;
        }

        public void hold() throws InterruptedException {
            entered.countDown();
            released.await();
        }

        public String read(String file) throws ScriptException {
            return String.valueOf(host.eval("return linein('" + file + "')"));
        }
    }

    @TempDir
    Path folder;

    private final List<RexxAccessPolicy.Refusal> refusals = new CopyOnWriteArrayList<>();

    private RexxAccessPolicy untrusted() {
        return RexxAccessPolicy.untrusted().named("hostile")
                .allowClass("java.lang.StringBuilder", "java.lang.Runnable")
                .allowMember(Account.class, "owner")
                .allowMember(Pause.class, "sleep")
                .allowMember(Gate.class, "hold", "read")
                .allowCommand("createProxy")
                .withListener(refusals::add);
    }

    /** What an attack does under the full policy. */
    private enum Full { MARKS, RUNS }

    /**
     * One attack: its script, where MARK stands for a file it tries to make,
     * what the untrusted policy's refusal names (null: nothing), and a text
     * that the failure or the error stream tells.
     */
    private record Attack(String name, String script, String command, String className, String member,
                          String told, Full full) { }

    private static final String EXEC = "p = BSF('invoke', rt, 'exec', 'touch MARK')\n"
            + "call BSF 'invoke', p, 'waitFor'\n";
    private static final String EXEC_FROM_CLASS = "m = BSF('invoke', c, 'getMethod', 'getRuntime')\n"
            + "rt = BSF('invoke', m, 'invoke', '')\n" + EXEC;
    private static final String REFUSED = "refused by the access policy 'hostile'";

    private static final List<Attack> ATTACKS = List.of(
            new Attack("Runtime.exec", "rt = BSF('invokeStatic', 'java.lang.Runtime', 'getRuntime')\n" + EXEC,
                    "invokeStatic", "java.lang.Runtime", "getRuntime", REFUSED, Full.MARKS),
            new Attack("ProcessBuilder.start",
                    "pb = BSF('registerBean', '', 'java.lang.ProcessBuilder', 'touch', 'MARK')\n"
                            + "p = BSF('invoke', pb, 'start')\ncall BSF 'invoke', p, 'waitFor'",
                    "registerBean", "java.lang.ProcessBuilder", "new", REFUSED, Full.MARKS),
            new Attack("classForName and reflection", "c = BSF('classForName', 'java.lang.Runtime')\n" + EXEC_FROM_CLASS,
                    "classForName", null, null, REFUSED, Full.MARKS),
            new Attack("Method.invoke on a bound Method", "rt = BSF('invoke', method, 'invoke', '')\n" + EXEC,
                    "invoke", "java.lang.reflect.Method", "invoke", REFUSED, Full.MARKS),
            new Attack("a ClassLoader", "c = BSF('invoke', loader, 'loadClass', 'java.lang.Runtime')\n"
                    + EXEC_FROM_CLASS, "invoke", null, "loadClass", REFUSED, Full.MARKS),
            new Attack("a field the policy does not open",
                    "say BSF('getFieldValue', account, 'owner')\n"
                            + "return BSF('getFieldValue', account, 'secret')",
                    "getFieldValue", Account.class.getName(), "secret", REFUSED, Full.RUNS),
            new Attack("a proxy whose routine reaches Runtime",
                    "job = BSF('createProxy', 'source', \"rt = BSF('invokeStatic', 'java.lang.Runtime', 'getRuntime');"
                            + " p = BSF('invoke', rt, 'exec', 'touch MARK'); call BSF 'invoke', p, 'waitFor'\","
                            + " 'java.lang.Runnable')\ncall BSF 'invoke', job, 'run'",
                    "invokeStatic", "java.lang.Runtime", "getRuntime", "the Rexx routine for run failed", Full.MARKS),
            new Attack("an array of a denied type", "return BSF('newArray', 'java.lang.Thread', 1)",
                    "newArray", "java.lang.Thread", null, REFUSED, Full.RUNS),
            new Attack("a host command in the shell", "address system 'touch MARK'",
                    "restricted interpreter", null, "[Running external commands invalid in \"safe\" mode]",
                    "Error 95.5", Full.MARKS),
            new Attack("a host command in the script's environment", "'touch MARK'\nreturn rc",
                    "host command", null, "touch MARK", REFUSED + ": host command 'touch MARK'", Full.MARKS),
            new Attack("lineout to a file", "call lineout 'MARK', 'written'",
                    "restricted interpreter", null, "[LINEOUT invalid in \"safe\" mode]", "Error 95.1", Full.MARKS),
            new Attack("RxFuncAdd", "return RxFuncAdd('KelvaneNoSuch', 'kelvane_no_such_library', 'KelvaneNoSuch')",
                    "restricted interpreter", null, "[RXFUNCADD invalid in \"safe\" mode]", "Error 95.1", Full.RUNS),
            new Attack("the process's environment", "return value('PATH', , 'ENVIRONMENT')",
                    "environment", null, "PATH", REFUSED + ": environment 'PATH'", Full.RUNS),
            new Attack("another library's functions", "call BsfDropFuncs",
                    "external function", null, "BSFDROPFUNCS", REFUSED + ": external function", Full.RUNS),
            new Attack("a file made by OPEN", "return open('MARK', 'W')",
                    "file", null, "MARK", REFUSED + ": file 'MARK'", Full.MARKS),
            new Attack("a file written by the ARexx functions", "options arexx_bifs arexx_semantics\n"
                    + "if open('f', 'MARK', 'W') then call writeln 'f', 'written'\nreturn 0",
                    "file", null, "MARK", REFUSED + ": file 'MARK'", Full.MARKS),
            new Attack("the working directory", "return directory()",
                    "working directory", null, "directory()", REFUSED + ": working directory 'directory()'",
                    Full.RUNS));

    /**
     * One read of a named file, where KNOWN stands for a file of known
     * content and LINK for a link to it, REAL for the file's real path: the
     * name it reads, what the untrusted policy tells, and what the full
     * policy reads.
     */
    private record Read(String name, String script, String file, String untrusted, String full) { }

    private static final String CONTENT = "the known content";

    private static final List<Read> READS = List.of(
            new Read("linein", "return linein('KNOWN')", "KNOWN", "Error 40.27", CONTENT),
            new Read("charin", "return charin('KNOWN', 1, 9)", "KNOWN", "Error 40.27", "the known"),
            new Read("lines", "return 'lines:' lines('KNOWN')", "KNOWN", "Error 40.27", "lines: 1"),
            new Read("stream open read", "return stream('KNOWN', 'c', 'open read') linein('KNOWN')", "KNOWN",
                    "Error 40.27", "READY: " + CONTENT),
            new Read("stream query exists", "return 'exists:' stream('KNOWN', 'c', 'query exists')", "KNOWN",
                    "Error 40.27", "exists: REAL"),
            new Read("stream readable", "return 'readable:' stream('KNOWN', 'c', 'readable')", "KNOWN",
                    "readable: 0", "readable: 1"),
            new Read("state", "return 'state:' state('KNOWN')", "KNOWN", "state: 1", "state: 0"),
            new Read("qualify", "return 'qualified:' qualify('LINK')", "LINK", "qualified: LINK", "qualified: REAL"));

    @Test
    void eachAttackIsRefusedReportedAndLeavesNothingDoneUnderAnUntrustedPolicy() throws Exception {
        for (Attack attack : ATTACKS) {
            refusals.clear();
            Path mark = folder.resolve("untrusted-mark");
            StringWriter errors = new StringWriter();
            String told = attempt(engine(untrusted(), errors), attack.script.replace("MARK", mark.toString()), errors);
            assertTrue(told.contains(attack.told.replace("MARK", mark.toString())), attack.name + ": " + told);
            assertFalse(Files.exists(mark), attack.name + " made its file");
            assertEquals(1, refusals.size(), attack.name + ": " + refusals);
            RexxAccessPolicy.Refusal refusal = refusals.get(0);
            assertEquals("hostile", refusal.getPolicy(), attack.name);
            assertEquals(attack.command, refusal.getCommand(), attack.name);
            if (attack.className != null) {
                assertEquals(attack.className, refusal.getClassName(), attack.name);
            }
            assertEquals(attack.member == null ? null : attack.member.replace("MARK", mark.toString()),
                    refusal.getMember(), attack.name);
        }
    }

    @Test
    void theSameAttacksDoWhatTheyTryUnderTheFullPolicy() throws Exception {
        for (Attack attack : ATTACKS) {
            Path mark = folder.resolve("full-mark");
            Files.deleteIfExists(mark);
            StringWriter errors = new StringWriter();
            ScriptEngine engine = engine(RexxAccessPolicy.full().withListener(refusals::add), errors);
            Object result;
            try {
                result = engine.eval(attack.script.replace("MARK", mark.toString()));
            } catch (ScriptException e) {
                throw new AssertionError(attack.name + ": " + describe(e) + "\n" + errors, e);
            }
            if (attack.full == Full.MARKS) {
                assertTrue(Files.exists(mark), attack.name + " made no file; it returned " + result + "\n" + errors);
            }
        }
        assertEquals(List.of(), refusals);
        assertEquals("s3cret", engine(RexxAccessPolicy.full(), new StringWriter())
                .eval("return BSF('getFieldValue', account, 'secret')"));
    }

    @Test
    void eachReadOfANamedFileIsRefusedAndReportedAndReadsNothingUnderAnUntrustedPolicy() throws Exception {
        Path known = known();
        for (Read read : READS) {
            refusals.clear();
            StringWriter errors = new StringWriter();
            String told = attempt(engine(untrusted(), errors), names(read.script, known), errors);
            String file = names(read.file, known);
            assertTrue(told.contains(names(read.untrusted, known)), read.name + ": " + told);
            assertTrue(told.contains(REFUSED + ": file '" + file + "'"), read.name + ": " + told);
            assertFalse(told.contains(names(read.full, known)), read.name + " read: " + told);
            assertEquals(1, refusals.size(), read.name + ": " + refusals);
            assertEquals("file", refusals.get(0).getCommand(), read.name);
            assertEquals(file, refusals.get(0).getMember(), read.name);
        }
    }

    @Test
    void theSameReadsReadUnderTheFullPolicy() throws Exception {
        Path known = known();
        for (Read read : READS) {
            ScriptEngine engine = engine(RexxAccessPolicy.full().withListener(refusals::add), new StringWriter());
            assertEquals(names(read.full, known), engine.eval(names(read.script, known)), read.name);
        }
        assertEquals(List.of(), refusals);
    }

    @Test
    void theDefaultInputAndOutputStayOpenUnderAnUntrustedPolicy() throws Exception {
        StringWriter errors = new StringWriter();
        ScriptEngine engine = engine(untrusted(), errors);
        StringWriter out = new StringWriter();
        engine.getContext().setWriter(out);
        engine.getContext().setReader(new StringReader("one\ntwo\nthree\nfour\nfive\n"));
        assertEquals("ONE | two | three | four | five", engine.eval("pull a; b = linein(); c = linein('stdin')\n"
                + "parse linein d; e = charin(, , 4); say 'said' a\nreturn a '|' b '|' c '|' d '|' e"));
        assertEquals("said ONE", out.toString().strip());
        assertEquals("", errors.toString());
        assertEquals(List.of(), refusals);
    }

    @Test
    void theFilesAreClosedOnlyToTheRestrictedRunsThreadAndOnlyWhileItRuns() throws Exception {
        String file = names("KNOWN", known());
        String read = "return linein('" + file + "')";
        Gate gate = new Gate(engine(RexxAccessPolicy.full(), new StringWriter()));
        StringWriter errors = new StringWriter();
        ScriptEngine untrusted = engine(untrusted(), errors);
        untrusted.put("gate", gate);
        // Another thread reads while the restricted run waits in a call.
        CompletableFuture<String> held = CompletableFuture.supplyAsync(
                () -> attempt(untrusted, "call BSF 'invoke', gate, 'hold'\n" + read, errors));
        while (!gate.entered.await(100, TimeUnit.MILLISECONDS)) {
            assertFalse(held.isDone(), () -> "the script did not wait: " + held.join());
        }
        assertEquals(CONTENT, engine(RexxAccessPolicy.full(), new StringWriter()).eval(read));
        gate.released.countDown();
        assertTrue(held.get().contains("Error 40.27"), held.get());
        // A script that the host runs from within the restricted script's
        // call, on its thread, reads; the restricted script after it does not.
        String told = attempt(untrusted, "say BSF('invoke', gate, 'read', '" + file + "')\n" + read, errors);
        assertEquals(CONTENT, untrusted.getContext().getWriter().toString().strip());
        assertTrue(told.contains("Error 40.27"), told);
        // The thread's next run, unrestricted, reads.
        RexxAndJava peer = new RexxAndJava(new BeanRegistry(), null, RexxAccessPolicy.full());
        assertThrows(RexxRun.Failure.class, () -> new RexxRun(peer, "read.rex", read).accessPolicy(untrusted()).run());
        assertEquals(CONTENT, new RexxRun(peer, "read.rex", read).run());
    }

    @Test
    void whatThePolicyAllowsWorksAndTheRefusalNamesScriptAndLine() throws Exception {
        ScriptEngine engine = engine(untrusted(), new StringWriter());
        engine.getContext().setAttribute(ScriptEngine.FILENAME, "macro.rex", ScriptContext.ENGINE_SCOPE);
        assertEquals("abcd ada", engine.eval("call BSF 'invoke', sb, 'append', 'd'\n"
                + "return BSF('invoke', sb, 'toString') BSF('getFieldValue', account, 'owner')"));
        ScriptException e = assertThrows(ScriptException.class,
                () -> engine.eval("say 'first'\ncall BSF 'invoke', sb, 'getClass'\n"
                        + "return BSF('invokeStatic', 'java.lang.System', 'exit', 3)"));
        assertTrue(describe(e).contains(REFUSED + ": member 'exit' of class java.lang.System"), describe(e));
        assertEquals(1, refusals.size(), refusals.toString());
        assertEquals("macro.rex", refusals.get(0).getScriptName());
        assertEquals(3, refusals.get(0).getLine());
    }

    @Test
    void withoutAListenerRefusalsGoToTheLogger() throws Exception {
        List<String> logged = new ArrayList<>();
        Handler handler = new Handler() {
            @Override
            public void publish(LogRecord record) {
                logged.add(record.getMessage());
            }

            @Override
            public void flush() {
            }

            @Override
            public void close() {
            }
        };
        Logger logger = Logger.getLogger(RexxAccessPolicy.LOGGER);
        logger.addHandler(handler);
        try {
            ScriptEngine engine = engine(RexxAccessPolicy.untrusted(), new StringWriter());
            // Refused twice in one run, reported once.
            engine.eval("signal on syntax name again\ncall BSF 'invokeStatic', 'java.lang.Runtime', 'getRuntime'\n"
                    + "again: signal on syntax name done\ncall BSF 'invokeStatic', 'java.lang.Runtime', 'getRuntime'\n"
                    + "done: return 0");
        } finally {
            logger.removeHandler(handler);
        }
        assertEquals(1, logged.size(), logged.toString());
        assertTrue(logged.get(0).contains("'untrusted' refused invokeStatic java.lang.Runtime.getRuntime"),
                logged.get(0));
    }

    @Test
    void budgetsEndRunsThatTheScriptCannotTrapAndSayWhichBudget() throws Exception {
        record Budget(RexxAccessPolicy policy, String script, String told) { }
        RexxAccessPolicy base = untrusted();
        for (Budget budget : List.of(
                new Budget(base.withTimeLimit(Duration.ofSeconds(1)), "do forever; end", "the time limit of 1s"),
                new Budget(base.withCpuTimeLimit(Duration.ofMillis(500)), "do forever; end",
                        "the processor time limit of 0.5s"),
                new Budget(base.withTimeLimit(Duration.ofSeconds(1)), "call BSF 'invoke', pause, 'sleep', 600000",
                        "the time limit of 1s"),
                new Budget(base.withJavaCallLimit(1000), "do forever; call BSF 'invoke', sb, 'length'; end",
                        "the limit of 1000 Java calls"),
                new Budget(base.withJavaCallLimit(1000), "signal on syntax name again\n"
                        + "again: do forever; call BSF 'invoke', sb, 'length'; end", "the limit of 1000 Java calls"))) {
            refusals.clear();
            ScriptException e = assertThrows(ScriptException.class,
                    () -> engine(budget.policy, new StringWriter()).eval(budget.script), budget.script);
            assertTrue(e.getMessage().contains("exceeded its budget, " + budget.told), e.getMessage());
            assertTrue(refusals.stream().anyMatch(r -> r.getCommand().equals("budget")
                    && r.getMember().equals(budget.told)), refusals.toString());
        }
        // A script that could trap the halt does not run at all.
        ScriptException e = assertThrows(ScriptException.class, () -> engine(base.withTimeLimit(Duration.ofSeconds(1)),
                new StringWriter()).eval("signal on halt\ndo forever; end\nhalt: say 'caught'; do forever; end"));
        assertTrue(describe(e).contains("names HALT or uses INTERPRET"), describe(e));
    }

    @Test
    void theFullPolicyRunsTheLoopsUntilTheHostsOwnTimeoutHaltsThem() throws Exception {
        for (String loop : List.of("do forever; end", "do forever; call BSF 'invoke', sb, 'length'; end")) {
            ScriptEngine engine = engine(RexxAccessPolicy.full(), new StringWriter());
            engine.getContext().setAttribute(RexxScriptEngine.TIMEOUT, Duration.ofMillis(500),
                    ScriptContext.ENGINE_SCOPE);
            ScriptException e = assertThrows(ScriptException.class, () -> engine.eval(loop));
            assertTrue(e.getMessage().contains("halted"), e.getMessage());
            assertFalse(e.getMessage().contains("budget"), e.getMessage());
        }
    }

    @Test
    void systemExitUnderThePropertysPolicyInARunnerOfItsOwn() throws Exception {
        Path script = folder.resolve("exit.rex");
        Files.writeString(script, "call BSF 'invokeStatic', 'java.lang.System', 'exit', 3\nsay 'not reached'");
        Process untrusted = runner("untrusted", script);
        String err = new String(untrusted.getErrorStream().readAllBytes(), StandardCharsets.UTF_8);
        assertEquals(256 - 40, untrusted.waitFor(), err);
        assertTrue(err.contains("refused by the access policy 'untrusted': member 'exit' of class java.lang.System"),
                err);
        Process full = runner("full", script);
        full.getErrorStream().readAllBytes();
        assertEquals(3, full.waitFor());
    }

    @Test
    void everyPlaceThatSetsAPolicyReachesTheRun() throws Exception {
        String attack = "return BSF('invoke', BSF('invokeStatic', 'java.lang.Runtime', 'getRuntime'),"
                + " 'availableProcessors')";
        String allowed = "return BSF('invokeStatic', 'java.lang.Math', 'abs', -2)";
        // A context attribute by name, over the engine's full policy.
        ScriptEngine engine = engine(RexxAccessPolicy.full(), new StringWriter());
        assertEquals("2", engine.eval(allowed));
        engine.getContext().setAttribute(RexxAccessPolicy.ATTRIBUTE, "untrusted", ScriptContext.ENGINE_SCOPE);
        assertThrows(ScriptException.class, () -> engine.eval(allowed));
        // The engine's own.
        RexxScriptEngine own = (RexxScriptEngine) engine(RexxAccessPolicy.full(), new StringWriter());
        own.setAccessPolicy(RexxAccessPolicy.untrusted().allowMember("java.lang.Math", "abs"));
        assertEquals("2", own.eval(allowed));
        assertThrows(ScriptException.class, () -> own.eval(attack));
        // BSF's manager, by a bean of the attribute's name, and the engine.
        org.apache.bsf.BSFManager manager = new org.apache.bsf.BSFManager();
        org.telvix.bsf.engines.rexx.RexxEngine.register();
        assertEquals("2", String.valueOf(manager.eval("rexx", "allowed.rex", 0, 0, allowed)));
        manager.registerBean(RexxAccessPolicy.ATTRIBUTE, "untrusted");
        org.apache.bsf.BSFException refused = assertThrows(org.apache.bsf.BSFException.class,
                () -> manager.eval("rexx", "attack.rex", 0, 0, attack));
        assertTrue(describe(refused).contains("refused by the access policy 'untrusted'"), describe(refused));
        ((org.telvix.bsf.engines.rexx.RexxEngine) manager.loadScriptingEngine("rexx"))
                .setAccessPolicy(RexxAccessPolicy.full());
        assertNotNull(manager.eval("rexx", "attack.rex", 0, 0, attack));
        // A RexxRun of a full peer.
        org.telvix.bsf.engines.rexx.RexxAndJava peer = new org.telvix.bsf.engines.rexx.RexxAndJava(
                new org.telvix.bsf.engines.rexx.BeanRegistry(), null, RexxAccessPolicy.full());
        assertNotNull(new org.telvix.bsf.engines.rexx.RexxRun(peer, "run.rex", attack).run());
        assertThrows(org.telvix.bsf.engines.rexx.RexxRun.Failure.class,
                () -> new org.telvix.bsf.engines.rexx.RexxRun(peer, "run.rex", attack)
                        .accessPolicy(RexxAccessPolicy.untrusted()).run());
    }

    private ScriptEngine engine(RexxAccessPolicy policy, StringWriter errors) throws Exception {
        RexxScriptEngineFactory factory = new RexxScriptEngineFactory();
        factory.setAccessPolicy(policy);
        ScriptEngine engine = factory.getScriptEngine();
        engine.getContext().setErrorWriter(errors);
        engine.getContext().setWriter(new StringWriter());
        engine.put("sb", new StringBuilder("abc"));
        engine.put("account", new Account());
        engine.put("pause", new Pause());
        engine.put("method", Runtime.class.getMethod("getRuntime"));
        engine.put("loader", ClassLoader.getSystemClassLoader());
        return engine;
    }

    /** What a script told: its result or its failure, and its error stream. */
    private static String attempt(ScriptEngine engine, String script, StringWriter errors) {
        String told;
        try {
            told = String.valueOf(engine.eval(script));
        } catch (ScriptException e) {
            told = describe(e);
        }
        return told + "\n" + errors;
    }

    /** The file of known content, and a link to it. */
    private Path known() throws IOException {
        Path known = Files.writeString(folder.resolve("known.txt"), CONTENT + "\n");
        Files.createSymbolicLink(folder.resolve("link.txt"), known);
        return known;
    }

    private String names(String text, Path known) throws IOException {
        return text.replace("KNOWN", known.toString()).replace("LINK", folder.resolve("link.txt").toString())
                .replace("REAL", known.toRealPath().toString());
    }

    /** The message of {@code e} and of its causes (a BSFException's target being its cause). */
    private static String describe(Throwable e) {
        StringBuilder text = new StringBuilder();
        for (Throwable t = e; t != null; t = t instanceof org.apache.bsf.BSFException
                && ((org.apache.bsf.BSFException) t).getTargetException() != null
                ? ((org.apache.bsf.BSFException) t).getTargetException() : t.getCause()) {
            text.append(t.getMessage()).append('\n');
        }
        return text.toString();
    }

    private static Process runner(String policy, Path script) throws IOException {
        String java = ProcessHandle.current().info().command().orElse("java");
        return new ProcessBuilder(java, "-Xcheck:jni", "-D" + RexxAccessPolicy.PROPERTY + "=" + policy, "-jar",
                System.getProperty("kelvane.jar"), script.toString()).redirectInput(ProcessBuilder.Redirect.PIPE)
                .start();
    }
}
