package org.telvix.bsf.engines.rexx.endtoend;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertInstanceOf;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.StringReader;
import java.io.StringWriter;
import java.time.Duration;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.atomic.AtomicReference;
import java.util.function.IntBinaryOperator;

import javax.script.Compilable;
import javax.script.CompiledScript;
import javax.script.Invocable;
import javax.script.ScriptContext;
import javax.script.ScriptEngine;
import javax.script.ScriptEngineManager;
import javax.script.ScriptException;
import javax.script.SimpleScriptContext;

import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.telvix.bsf.engines.rexx.RexxScriptEngine;
import org.telvix.bsf.engines.rexx.RexxScripts;

/** The Rexx engine as a javax.script user meets it. */
class ScriptEngineTest {

    private static final String ENDLESS = "do forever; nop; end";

    private ScriptEngine engine;

    @BeforeEach
    void newEngine() {
        engine = new ScriptEngineManager().getEngineByName("rexx");
    }

    @Test
    void foundByNameExtensionAndMimeType() {
        ScriptEngineManager manager = new ScriptEngineManager();
        for (ScriptEngine found : List.of(manager.getEngineByName("Rexx"), manager.getEngineByExtension("rex"),
                manager.getEngineByExtension("rexx"), manager.getEngineByMimeType("text/x-rexx"))) {
            assertInstanceOf(RexxScriptEngine.class, found);
        }
        assertInstanceOf(RexxScriptEngine.class, engine);
    }

    @Test
    void bindingsReachTheScriptAndWhatItSetsComesBack() throws ScriptException {
        List<String> list = new ArrayList<>();
        engine.put("greeting", "hello");
        engine.put("Count", 5);
        engine.put("list", list);
        engine.put("words.", List.of("a", "b"));
        engine.getBindings(ScriptContext.GLOBAL_SCOPE).put("shared", "global");
        Object result = engine.eval("call BSF 'invoke', 'list', 'add', greeting shared words.0 words.2\n"
                + "count = count * 2; fresh = 'new'; s.1 = 'x'; s.two = 'y'\n"
                + "return greeting");
        assertEquals("hello", result);
        assertEquals(List.of("hello global 2 b"), list);
        assertEquals("10", engine.get("Count"));
        assertEquals("new", engine.get("fresh"));
        assertEquals(Map.of("1", "x", "TWO", "y"), engine.get("s."));
        assertSame(list, engine.get("list"), "an unchanged binding keeps its object");
        assertEquals("hello", engine.get("greeting"));
        engine.put(ScriptEngine.ARGV, new Object[] {"first", 2});
        assertEquals("first+2", engine.eval("parse arg a, b; return a || '+' || b"));
    }

    @Test
    void consoleStreamsAreTheContexts() throws ScriptException {
        StringWriter out = new StringWriter();
        StringWriter err = new StringWriter();
        SimpleScriptContext context = new SimpleScriptContext();
        context.setWriter(out);
        context.setErrorWriter(err);
        context.setReader(new StringReader("first line\nsecond\n"));
        engine.eval("say 'hi'; parse pull a; pull b; say a '|' b; parse pull c; say '[' || c || ']'\n"
                + "trace r; x = 1 + 1", context);
        String nl = System.lineSeparator();
        assertEquals("hi" + nl + "first line | SECOND" + nl + "[]" + nl, out.toString());
        assertTrue(err.toString().contains("x = 1 + 1"), err.toString());
    }

    @Test
    void errorsCarryNumberTextAndLine() {
        record Case(String source, int line, String number, String text) { }
        for (Case c : List.of(
                new Case("say 'fine'\nsay 'never closed\nsay 2", 2, "6", "Unmatched \"/*\" or quote"),
                new Case("say 'fine'\nx = (1 +\nsay 2", 2, "64", "[Syntax error while parsing]"),
                new Case("a = 1\nb = a + 'x'\nreturn b", 2, "41", "Bad arithmetic conversion"))) {
            engine.put(ScriptEngine.FILENAME, "broken.rex");
            ScriptException e = assertThrows(ScriptException.class, () -> engine.eval(c.source));
            assertEquals(c.line, e.getLineNumber(), e.getMessage());
            assertEquals("broken.rex", e.getFileName());
            assertTrue(e.getMessage().contains("Rexx error " + c.number + " in \"broken.rex\", line " + c.line
                    + ": " + c.text), e.getMessage());
        }
    }

    @Test
    void aNulInTheSourceIsRefused() {
        ScriptException e = assertThrows(ScriptException.class, () -> engine.eval("say 1\nsay 2\u0000"));
        assertTrue(e.getMessage().contains("NUL character (U+0000) on line 2"), e.getMessage());
    }

    @Test
    void aFailedBsfCallIsTheCause() {
        engine.put("list", new ArrayList<String>());
        ScriptException e = assertThrows(ScriptException.class,
                () -> engine.eval("say 'calling'\ncall BSF 'invoke', 'list', 'get', 5\nreturn 1",
                        quietContext(engine)));
        assertInstanceOf(IndexOutOfBoundsException.class, e.getCause(), String.valueOf(e.getCause()));
        assertEquals(2, e.getLineNumber());
    }

    @Test
    void theCauseSurvivesANestedScript() {
        ScriptEngine inner = new ScriptEngineManager().getEngineByName("rexx");
        inner.put("list", new ArrayList<String>());
        inner.setContext(quietContext(inner));
        NestedHalts.inner = inner;
        ScriptException e = assertThrows(ScriptException.class, () -> engine.eval(
                "say BSF('invokeStatic', '" + NestedHalts.NAME + "', 'runInner', "
                        + "\"call BSF 'invoke', 'list', 'get', 5\")", quietContext()));
        Throwable cause = e.getCause();
        while (cause != null && !(cause instanceof IndexOutOfBoundsException)) {
            cause = cause.getCause();
        }
        assertNotNull(cause, "the innermost failure is in the chain of causes");
    }

    @Test
    void compiledScriptRunsAgainWithNewBindings() throws ScriptException {
        CompiledScript doubled = ((Compilable) engine).compile("say 'not at compile time'; return x * 2");
        for (int x : new int[] {21, 5}) {
            engine.put("x", x);
            assertEquals(Integer.toString(2 * x), doubled.eval(quietContext(engine)));
        }
        assertThrows(ScriptException.class, () -> ((Compilable) engine).compile("x = (1 + "));
        assertNull(((Compilable) engine).compile("/* nothing */").eval());
    }

    @Test
    void invokeFunctionCallsARoutine() throws Exception {
        engine.setContext(quietContext());
        engine.eval("say 'main program'\nexit\nsquare: return arg(1) ** 2\nnothing: return\n"
                + "applyAsInt: procedure; parse arg a, b; return a * 10 + b");
        Invocable invocable = (Invocable) engine;
        assertEquals("49", invocable.invokeFunction("square", 7));
        assertNull(invocable.invokeFunction("nothing"));
        assertEquals(34, invocable.getInterface(IntBinaryOperator.class).applyAsInt(3, 4));
        assertThrows(NoSuchMethodException.class, () -> invocable.invokeFunction("missing"));
        assertNull(invocable.getInterface(Runnable.class), "the script has no routine run");

        engine.eval("exit\nsame: return arg(1)\nnamed: return 'named' arg(1)");
        List<String> given = new ArrayList<>();
        assertSame(given, invocable.invokeFunction("same", given), "a bean's name comes back as the bean");
        String name = ((String) invocable.invokeFunction("named", given)).substring("named ".length());
        assertEquals("(none)", engine.eval("call BSF 'lookupBean', '" + name + "'\n"
                + "if symbol('RESULT') == 'VAR' then return result; return '(none)'"),
                "an argument's bean ends with the call");
    }

    @Test
    void routinesAreFoundByTheLibrarysScannerOfRexxSource() throws Exception {
        assertTrue(RexxScripts.hasLabel("/* f: */ g: return", "G"));
        assertFalse(RexxScripts.hasLabel("/* f: */ g: return", "f"));
        // The end-of-file character is a blank to the library's scanner, as
        // it is when the library tells whether a script has a clause.
        assertTrue(RexxScripts.hasLabel("\u001af: return", "f"));
        engine.setContext(quietContext());
        engine.eval("exit\n/* skip: */ found: return 'found'");
        assertEquals("found", ((Invocable) engine).invokeFunction("FOUND"));
        assertThrows(NoSuchMethodException.class, () -> ((Invocable) engine).invokeFunction("skip"));
    }

    @Test
    void deepRecursionSucceeds() throws ScriptException {
        assertEquals("10000", engine.eval(
                "return f(10000)\nf: procedure; parse arg n; if n = 0 then return 0; return 1 + f(n - 1)"));
    }

    @Test
    void timeoutHaltsTrappedOrNot() throws ScriptException {
        ((RexxScriptEngine) engine).setTimeout(Duration.ofMillis(200));
        ScriptException e = assertThrows(ScriptException.class, () -> engine.eval(ENDLESS, quietContext()));
        assertTrue(e.getMessage().contains("was halted"), e.getMessage());
        ((RexxScriptEngine) engine).setTimeout(null);
        SimpleScriptContext context = quietContext();
        // Long enough for the script to reach its first clause, which traps HALT.
        context.setAttribute(RexxScriptEngine.TIMEOUT, Duration.ofSeconds(1), ScriptContext.ENGINE_SCOPE);
        assertEquals("trapped", engine.eval("signal on halt\n" + ENDLESS + "\nhalt: return 'trapped'", context));
    }

    @Test
    void aTimeoutTooLongToCountInNanosecondsLetsTheScriptEnd() throws ScriptException {
        ((RexxScriptEngine) engine).setTimeout(Duration.ofDays(365L * 1000));
        try {
            assertEquals("done", engine.eval("return 'done'"));
        } finally {
            ((RexxScriptEngine) engine).setTimeout(null);
        }
    }

    @Test
    void interruptAndCancelHaltOnlyTheirOwnRun() throws Exception {
        CompletableFuture<Object> other = CompletableFuture.supplyAsync(() -> {
            try {
                return engine.eval("do i = 1 to 3000000; end; return i");
            } catch (ScriptException e) {
                return e;
            }
        });
        AtomicReference<Throwable> interrupted = new AtomicReference<>();
        AtomicReference<Boolean> stillInterrupted = new AtomicReference<>();
        Thread runner = new Thread(() -> {
            try {
                engine.eval(ENDLESS, quietContext());
            } catch (Throwable t) {
                interrupted.set(t);
            }
            stillInterrupted.set(Thread.currentThread().isInterrupted());
        });
        runner.start();
        Thread.sleep(100);
        runner.interrupt();
        runner.join();
        assertInstanceOf(ScriptException.class, interrupted.get());
        assertTrue(interrupted.get().getMessage().contains("was halted"), interrupted.get().getMessage());
        assertTrue(stillInterrupted.get(), "the interrupt status stays");

        ExecutorService pool = Executors.newSingleThreadExecutor();
        CountDownLatch ended = new CountDownLatch(1);
        AtomicReference<Object> outcome = new AtomicReference<>();
        Future<?> task = pool.submit(() -> {
            try {
                outcome.set(engine.eval("signal on halt\ncall BSF 'invokeStatic', '" + NestedHalts.NAME
                        + "', 'ready'\n" + ENDLESS + "\nhalt: return 'stopped'", quietContext()));
            } catch (Throwable t) {
                outcome.set(t);
            }
            ended.countDown();
        });
        NestedHalts.awaitReady();
        task.cancel(true);
        ended.await();
        pool.shutdown();
        assertEquals("stopped", outcome.get());
        assertEquals("3000001", other.get());
    }

    private static SimpleScriptContext quietContext() {
        SimpleScriptContext context = new SimpleScriptContext();
        context.setWriter(new StringWriter());
        context.setErrorWriter(new StringWriter());
        return context;
    }

    /** A quiet context that shares the engine's bindings. */
    private static SimpleScriptContext quietContext(ScriptEngine engine) {
        SimpleScriptContext context = quietContext();
        context.setBindings(engine.getBindings(ScriptContext.ENGINE_SCOPE), ScriptContext.ENGINE_SCOPE);
        return context;
    }
}
