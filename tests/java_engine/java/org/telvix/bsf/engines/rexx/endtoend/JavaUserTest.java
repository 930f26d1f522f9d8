package org.telvix.bsf.engines.rexx.endtoend;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertInstanceOf;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayOutputStream;
import java.io.PrintStream;
import java.io.StringWriter;
import java.nio.file.Files;
import java.nio.file.Path;
import java.time.Duration;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.CyclicBarrier;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.function.Supplier;

import javax.script.Compilable;
import javax.script.CompiledScript;
import javax.script.Invocable;
import javax.script.ScriptContext;
import javax.script.ScriptEngine;
import javax.script.ScriptEngineManager;
import javax.script.ScriptException;
import javax.script.SimpleBindings;
import javax.script.SimpleScriptContext;

import jdk.jfr.Recording;
import jdk.jfr.consumer.RecordedEvent;
import jdk.jfr.consumer.RecordingFile;

import org.apache.bsf.BSFException;
import org.apache.bsf.BSFManager;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.telvix.bsf.engines.rexx.RexxEngine;
import org.telvix.bsf.engines.rexx.RexxException;
import org.telvix.bsf.engines.rexx.RexxScriptEngine;

/**
 * The engines as a JSR-223 or BSF user meets them beyond the basics:
 * objects that come back as objects, the routines of each script, failures
 * that read like Java's, stack traces across the boundary, typed arguments,
 * output statements and flight-recorder events.
 */
class JavaUserTest {

    private static final String NEW_BUILDER = "BSF('registerBean', '', 'java.lang.StringBuilder', 'made')";

    private ScriptEngine engine;
    private StringWriter out;
    private StringWriter err;

    @BeforeEach
    void newEngine() {
        engine = new ScriptEngineManager().getEngineByName("rexx");
        out = new StringWriter();
        err = new StringWriter();
        engine.getContext().setWriter(out);
        engine.getContext().setErrorWriter(err);
    }

    @Test
    void beanNamesComeBackAsTheirObjects() throws Exception {
        Object made = engine.eval("return " + NEW_BUILDER);
        assertInstanceOf(StringBuilder.class, made);
        assertEquals("made", made.toString());

        engine.put("list", new ArrayList<String>());
        assertEquals("list", engine.eval("return list"), "a name a program chose stays a text");
        assertEquals("bean:999999999", engine.eval("return 'bean:999999999'"), "a fresh name of no bean stays a text");
        assertEquals("bean:1 x", engine.eval("return 'bean:1 x'"));

        engine.eval("held = " + NEW_BUILDER + "; s.1 = " + NEW_BUILDER + "; s.2 = 'text'");
        assertInstanceOf(StringBuilder.class, engine.get("held"));
        Map<?, ?> stem = (Map<?, ?>) engine.get("s.");
        assertInstanceOf(StringBuilder.class, stem.get("1"));
        assertEquals("text", stem.get("2"));

        engine.eval("exit\nget: return " + NEW_BUILDER);
        @SuppressWarnings("unchecked")
        Supplier<Object> supplier = ((Invocable) engine).getInterface(Supplier.class);
        assertInstanceOf(StringBuilder.class, supplier.get());
        assertInstanceOf(StringBuilder.class, ((Invocable) engine).invokeFunction("get"));

        RexxEngine.register();
        BSFManager manager = new BSFManager();
        assertInstanceOf(StringBuilder.class, manager.eval("rexx", "made.rex", 0, 0, "return " + NEW_BUILDER));
        assertInstanceOf(StringBuilder.class, manager.loadScriptingEngine("rexx")
                .call("get: return " + NEW_BUILDER, "get", new Object[0]));
    }

    @Test
    void eachContextAndEachCompiledScriptInvokesItsOwnRoutines() throws Exception {
        engine.setBindings(new SimpleBindings(new ConcurrentHashMap<>()), ScriptContext.ENGINE_SCOPE);
        engine.eval("exit\nf: return 'F' arg(1)");
        int threads = 8;
        CyclicBarrier start = new CyclicBarrier(threads);
        ExecutorService pool = Executors.newFixedThreadPool(threads);
        try {
            List<Future<String>> answers = new ArrayList<>();
            for (int i = 0; i < threads; i++) {
                int n = i;
                answers.add(pool.submit(() -> {
                    SimpleScriptContext own = new SimpleScriptContext();
                    own.setWriter(new StringWriter());
                    CompiledScript script = ((Compilable) engine).compile("exit\nr" + n + ": return arg(1) * " + n);
                    start.await();
                    StringBuilder seen = new StringBuilder();
                    for (int round = 0; round < 20; round++) {
                        engine.eval("y = " + round, own);
                        seen.append(((Invocable) script).invokeFunction("r" + n, 2)).append(' ');
                        seen.append(((Invocable) engine).invokeFunction("f", n)).append(' ');
                    }
                    return seen.toString().strip();
                }));
            }
            for (int i = 0; i < threads; i++) {
                assertEquals(String.join(" ", java.util.Collections.nCopies(20, (2 * i) + " F " + i)),
                        answers.get(i).get());
            }
        } finally {
            pool.shutdownNow();
        }
        assertEquals("F x", ((Invocable) engine).invokeFunction("f", "x"));
        CompiledScript other = ((Compilable) engine).compile("exit\ng: return 'G'");
        engine.eval("y = 1");
        assertThrows(NoSuchMethodException.class, () -> ((Invocable) engine).invokeFunction("g"));
        assertEquals("G", ((Invocable) other).invokeFunction("g"));
        assertThrows(NoSuchMethodException.class, () -> ((Invocable) other).invokeFunction("f"));
    }

    @Test
    void aFailedCallNamesItsJavaExceptionAndDescribesItOnTheRunsErrorWriter() throws Exception {
        PrintStream processErr = System.err;
        ByteArrayOutputStream javaErr = new ByteArrayOutputStream();
        System.setErr(new PrintStream(javaErr, true));
        try {
            String call = "BSF('invokeStatic', 'java.lang.Integer', 'parseInt', 'zz')";
            ScriptException e = assertThrows(ScriptException.class, () -> engine.eval("say 1\nx = " + call));
            assertTrue(e.getMessage().startsWith("Rexx error 40 in \"" + e.getFileName() + "\", line 2: Incorrect call"
                    + " to routine: invokeStatic: java.lang.Integer.parseInt(java.lang.String) threw"
                    + " java.lang.NumberFormatException: For input string: \"zz\""), e.getMessage());
            assertInstanceOf(NumberFormatException.class, e.getCause());
            assertTrue(err.toString().contains("Caused by: java.lang.NumberFormatException: For input string: \"zz\""),
                    err.toString());
            assertTrue(err.toString().contains("\tat java.base/java.lang.Integer.parseInt"), err.toString());

            StringWriter quiet = new StringWriter();
            engine.getContext().setErrorWriter(quiet);
            assertThrows(ScriptException.class, () -> engine.eval("call BsfShowErrorMessage 0\nx = " + call));
            assertFalse(quiet.toString().contains("NumberFormatException"), quiet.toString());
            engine.eval("call BsfShowErrorMessage 1");

            RexxEngine.register();
            BSFException b = assertThrows(BSFException.class,
                    () -> new BSFManager().eval("rexx", "b.rex", 0, 0, "x = " + call));
            assertTrue(b.getMessage().contains("line 1: Incorrect call to routine: invokeStatic:"), b.getMessage());
            assertTrue(javaErr.toString().contains("Caused by: java.lang.NumberFormatException"),
                    "a run without streams describes on System.err: " + javaErr);
            assertFalse(javaErr.toString().contains("Exception in thread"), javaErr.toString());
        } finally {
            System.setErr(processErr);
        }
    }

    @Test
    void aPlainRexxErrorIsARexxExceptionWithTheRexxCallStack() {
        engine.put(ScriptEngine.FILENAME, "t.rex");
        ScriptException e = assertThrows(ScriptException.class, () -> engine.eval(
                "call f 1\nexit\nf: procedure\n  call g\n  return\ng:\n  x = 1 / 0\n"));
        RexxException rexx = assertInstanceOf(RexxException.class, e.getCause());
        assertEquals(42, rexx.getErrorNumber());
        assertEquals(3, rexx.getSubcode());
        assertEquals("Arithmetic overflow/underflow", rexx.getErrorText());
        assertTrue(rexx.getDetail().contains("divisor must not be zero"), rexx.getDetail());
        assertEquals("t.rex", rexx.getFileName());
        assertEquals(7, rexx.getLineNumber());
        assertFalse(rexx.isHalted());
        List<String> trace = frames(rexx);
        assertEquals(List.of("rexx.g(t.rex:7)", "rexx.f(t.rex:4)", "rexx.<main>(t.rex:1)"), trace.subList(0, 3));
        assertTrue(trace.stream().anyMatch(f -> f.startsWith(JavaUserTest.class.getName() + ".")),
                "the Java frames where the run was entered follow: " + trace);
    }

    @Test
    void aJavaExceptionShowsTheRexxFramesWhereTheRunCalledJava() {
        engine.put(ScriptEngine.FILENAME, "call.rex");
        ScriptException e = assertThrows(ScriptException.class, () -> engine.eval(
                "call f\nexit\nf: return BSF('invokeStatic', 'java.lang.Integer', 'parseInt', 'zz')"));
        List<String> trace = frames(assertInstanceOf(NumberFormatException.class, e.getCause()));
        int parse = indexOf(trace, "java.lang.Integer.parseInt");
        int called = indexOf(trace, "org.telvix.bsf.engines.rexx.RexxAndJava.javaCallBSF");
        int routine = trace.indexOf("rexx.f(call.rex:3)");
        int main = trace.indexOf("rexx.<main>(call.rex:1)");
        int entered = indexOf(trace, "org.telvix.bsf.engines.rexx.RexxRun.jniRun");
        int caller = indexOf(trace, JavaUserTest.class.getName() + ".");
        assertTrue(parse >= 0 && parse < called && called < routine && routine + 1 == main && main + 1 == entered
                && entered < caller, "the caller's frames follow, though a thread of its own ran the script:\n"
                + String.join("\n", trace));
    }

    @Test
    void nestedRunsInterleaveTheirFramesAndRexxReachesTheWholeCauseChain() throws Exception {
        ScriptEngine inner = new ScriptEngineManager().getEngineByName("rexx");
        inner.put("list", new ArrayList<String>());
        inner.put(ScriptEngine.FILENAME, "inner.rex");
        inner.getContext().setErrorWriter(new StringWriter());
        NestedHalts.inner = inner;
        engine.put(ScriptEngine.FILENAME, "outer.rex");
        String runInner = "BSF('invokeStatic', '" + NestedHalts.NAME + "', 'runInner', ";
        ScriptException e = assertThrows(ScriptException.class, () -> engine.eval(
                "nop\nsay " + runInner + "\"nop; call BSF 'invoke', 'list', 'get', 5\")"));
        Throwable root = e;
        while (root.getCause() != null) {
            root = root.getCause();
        }
        List<String> trace = frames(assertInstanceOf(IndexOutOfBoundsException.class, root));
        int innerFrame = trace.indexOf("rexx.<main>(inner.rex:1)");
        int innerEntry = indexOf(trace, "org.telvix.bsf.engines.rexx.RexxRun.jniRun");
        int between = indexOf(trace, NestedHalts.NAME + ".runInner");
        int outerFrame = trace.indexOf("rexx.<main>(outer.rex:2)");
        int outerEntry = trace.lastIndexOf(trace.get(innerEntry));
        assertTrue(innerFrame >= 0 && innerFrame + 1 == innerEntry && innerEntry < between && between < outerFrame
                && outerFrame + 1 == outerEntry, e.getMessage() + "\n" + String.join("\n", trace));

        assertEquals("javax.script.ScriptException java.lang.IndexOutOfBoundsException", engine.eval(
                "signal on syntax name caught\n"
                        + "x = " + runInner + "\"call BSF 'invoke', 'list', 'get', 5\")\n"
                        + "caught:\n"
                        + "e = BSF('lastException'); c = BSF('invoke', e, 'getCause')\n"
                        + "return className(e) className(c)\n"
                        + "className: return BSF('invoke', BSF('invoke', arg(1), 'getClass'), 'getName')"));
        assertEquals("org.telvix.bsf.engines.rexx.RexxException 42", engine.eval(
                "signal on syntax name caught\n"
                        + "x = " + runInner + "'x = 1 / 0')\n"
                        + "caught:\n"
                        + "c = BSF('invoke', BSF('lastException'), 'getCause')\n"
                        + "return BSF('invoke', BSF('invoke', c, 'getClass'), 'getName') BSF('invoke', c, 'getErrorNumber')"));
    }

    @Test
    void boxedValuesReachObjectParametersTyped() throws Exception {
        engine.put("numbers", List.of(1, 2, 3));
        engine.put("names", Map.of(1, "one"));
        Object answers = engine.eval(
                "a = BSF('invoke', 'numbers', 'contains', 2)\n"
                        + "b = BSF('invoke', 'numbers', 'contains', BSF('box', 'int', 2))\n"
                        + "c = BSF('invoke', 'numbers', 'indexOf', BSF('box', 'int', 3))\n"
                        + "d = BSF('invoke', 'names', 'get', BSF('box', 'int', 1))\n"
                        + "e = BSF('invokeStatic', 'java.lang.Integer', 'valueOf', BSF('box', 'int', '1E3'))\n"
                        + "f = ''\n"
                        + "list = 'long 7,double 0.5,boolean 1,char x,short 2,byte 3,float 1.5'\n"
                        + "do while list \\= ''\n"
                        + "  parse var list type value ',' list\n"
                        + "  v = BSF('box', type, value)\n"
                        + "  f = f BSF('invoke', BSF('invoke', v, 'getClass'), 'getSimpleName') BSF('invoke', v, 'toString')\n"
                        + "end\n"
                        + "return a b c d e strip(f)");
        assertEquals("0 1 2 one 1000 Long 7 Double 0.5 Boolean true Character x Short 2 Byte 3 Float 1.5", answers);
        engine.getContext().setErrorWriter(new StringWriter());
        for (String bad : List.of("'int', 'x'", "'java.lang.String', 'x'", "'int', 3000000000")) {
            ScriptException e = assertThrows(ScriptException.class,
                    () -> engine.eval("call BsfShowErrorMessage 0; x = BSF('box', " + bad + ")"));
            assertTrue(e.getMessage().contains("box: "), e.getMessage());
        }
    }

    @Test
    void anOutputStatementPrintsAnyText() throws ScriptException {
        String nl = System.lineSeparator();
        for (String text : List.of("one\ntwo", "it's \"quoted\"", "", "tab\there\r\nend\n", "\u00e9 \u20ac", "''")) {
            out.getBuffer().setLength(0);
            String statement = engine.getFactory().getOutputStatement(text);
            engine.eval(engine.getFactory().getProgram(statement, "nop"));
            assertEquals(text + nl, out.toString(), statement);
        }
    }

    @Test
    void callsAndRunsAreFlightRecorderEvents() throws Exception {
        Path file = Files.createTempFile("kelvane", ".jfr");
        try (Recording recording = new Recording()) {
            recording.enable("org.telvix.rexx.BsfCall");
            recording.enable("org.telvix.rexx.ScriptRun");
            recording.start();
            engine.put(ScriptEngine.FILENAME, "recorded.rex");
            engine.eval("x = BSF('invokeStatic', 'java.lang.Math', 'max', 3, 4)\n"
                    + "call BsfShowErrorMessage 0; signal on syntax name done\n"
                    + "x = BSF('invokeStatic', 'java.lang.Integer', 'parseInt', 'zz')\n"
                    + "done: call BsfShowErrorMessage 1");
            ((RexxScriptEngine) engine).setTimeout(Duration.ofMillis(50));
            engine.put(ScriptEngine.FILENAME, "endless.rex");
            assertThrows(ScriptException.class, () -> engine.eval("do forever; nop; end"));
            recording.stop();
            recording.dump(file);
        }
        List<RecordedEvent> events = RecordingFile.readAllEvents(file);
        Files.delete(file);
        List<String> calls = new ArrayList<>();
        List<String> runs = new ArrayList<>();
        for (RecordedEvent event : events) {
            assertFalse(event.getDuration().isNegative());
            switch (event.getEventType().getName()) {
                case "org.telvix.rexx.BsfCall" -> calls.add(event.getString("command") + " "
                        + event.getString("className") + "." + event.getString("member") + " "
                        + event.getString("outcome"));
                case "org.telvix.rexx.ScriptRun" -> runs.add(event.getString("script") + " "
                        + event.getString("outcome") + " " + event.getBoolean("halted"));
                default -> { }
            }
        }
        assertEquals(List.of("invokeStatic java.lang.Math.max ok",
                "invokeStatic java.lang.Integer.parseInt java.lang.NumberFormatException"), calls);
        assertEquals(List.of("recorded.rex ok false", "endless.rex Rexx error 4 true"), runs);
    }

    private static List<String> frames(Throwable t) {
        return Arrays.stream(t.getStackTrace()).map(StackTraceElement::toString).toList();
    }

    private static int indexOf(List<String> trace, String prefix) {
        for (int i = 0; i < trace.size(); i++) {
            if (trace.get(i).startsWith(prefix) || trace.get(i).startsWith("java.base/" + prefix)) {
                return i;
            }
        }
        return -1;
    }

}
