package org.telvix.bsf.engines.rexx.endtoend;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.StringWriter;
import java.util.concurrent.Callable;
import java.util.concurrent.atomic.AtomicReference;

import javax.script.Compilable;
import javax.script.ScriptEngine;
import javax.script.ScriptEngineManager;
import javax.script.ScriptException;
import javax.script.SimpleScriptContext;

import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.telvix.bsf.engines.rexx.Java4Rexx;
import org.telvix.bsf.engines.rexx.RexxAndJava;

/**
 * Where a script runs: on the calling thread when that is safe, on a runner
 * thread with a large stack otherwise. Each case calls from a thread of its
 * own, so that what one leaves on its thread does not reach another.
 */
public class CallerThreadTest {

    private static final String NAME = CallerThreadTest.class.getName();
    private static final String THREAD = "BSF('invokeStatic', '" + RunnerProbe.NAME + "', 'thread')";
    private static final String DEEP =
            "return f(10000)\nf: procedure; parse arg n; if n = 0 then return 0; return 1 + f(n - 1)";

    /** The engine of the running case; the probes below, called from its scripts, use it too. */
    private static volatile ScriptEngine engine;

    @BeforeEach
    void newEngine() {
        engine = new ScriptEngineManager().getEngineByName("rexx");
        SimpleScriptContext context = new SimpleScriptContext();
        context.setWriter(new StringWriter());
        context.setErrorWriter(new StringWriter());
        engine.setContext(context);
    }

    /** Called from a script: the 10,000-level recursion, run from inside that script. */
    public static String nestedDeep() throws ScriptException {
        return (String) engine.eval(DEEP);
    }

    /** Called from a script: the thread that a script started from inside it runs on. */
    public static String nestedThread() throws ScriptException {
        return (String) engine.eval("return " + THREAD);
    }

    private static String eval(String script) throws ScriptException {
        return (String) engine.eval(script);
    }

    /** What {@code task} gives on a new thread of that name and stack size (0: the VM's default). */
    private static <T> T onThread(String name, long stackSize, Callable<T> task) throws Exception {
        AtomicReference<Object> outcome = new AtomicReference<>();
        Thread thread = new Thread(null, () -> {
            try {
                outcome.set(task.call());
            } catch (Throwable t) {
                outcome.set(t);
            }
        }, name, stackSize);
        thread.start();
        thread.join();
        if (outcome.get() instanceof Exception) {
            throw (Exception) outcome.get();
        }
        if (outcome.get() instanceof Error) {
            throw (Error) outcome.get();
        }
        @SuppressWarnings("unchecked")
        T result = (T) outcome.get();
        return result;
    }

    @Test
    void aScriptThatCannotCallItselfRunsOnTheCallerWhenItsStackIsRoomy() throws Exception {
        assertEquals("caller caller caller", onThread("caller", 0, () -> eval("return " + THREAD)
                + " " + ((Compilable) engine).compile("return " + THREAD).eval()
                + " " + eval("do 3; x = " + THREAD + "; end; return x")));
        String labelled = onThread("caller", 0, () -> eval("here: return " + THREAD));
        assertTrue(labelled.startsWith("Rexx script "), labelled);
        String calling = onThread("caller", 0, () -> eval("call other; return " + THREAD));
        assertTrue(calling.startsWith("Rexx script "), calling);
        String small = onThread("small", 128 * 1024, () -> eval("return " + THREAD));
        assertTrue(small.startsWith("Rexx script "), small);
    }

    @Test
    void aDeepRecursionSucceedsFromACallersScriptToo() throws Exception {
        assertEquals("10000", onThread("caller", 0, () -> eval(DEEP)));
        // The outer script runs on the caller's stack; the recursion started
        // from inside it needs one of its own.
        assertEquals("10000", onThread("caller", 0, () -> eval(
                "return BSF('invokeStatic', '" + NAME + "', 'nestedDeep')")));
    }

    @Test
    void aScriptStartedInsideAnotherRexxProgramOnTheThreadRunsElsewhere() throws Exception {
        Java4Rexx.loadLibrary();
        RexxAndJava peer = new RexxAndJava();
        String[] threads = onThread("caller", 0, () -> new String[] {
            peer.jniRexxStart("outer.rex", "return BSF('invokeStatic', '" + NAME + "', 'nestedThread')", null),
            nestedThread()});
        assertTrue(threads[0].startsWith("Rexx script "), threads[0]);
        assertEquals("caller", threads[1], "with the program ended the thread takes scripts again");
    }

    @Test
    void afterAnExitOrAFailureTheCallersThreadTakesNoMoreScripts() throws Exception {
        for (String stale : new String[] {"nop\nexit", "nop\nx = 1 + 'a'"}) {
            String[] outcome = onThread("caller", 0, () -> {
                String before = eval("return " + THREAD);
                try {
                    assertNull(eval(stale));
                } catch (ScriptException e) {
                    assertEquals(2, e.getLineNumber(), e.getMessage());
                }
                // Regina would report the stale line for this syntax error.
                ScriptException syntax = assertThrows(ScriptException.class, () -> eval("say 1\nsay 2\nx = (3"));
                return new String[] {before, Integer.toString(syntax.getLineNumber()), eval("return " + THREAD)};
            });
            assertEquals("caller", outcome[0], stale);
            assertEquals("3", outcome[1], stale);
            assertNotEquals("caller", outcome[2], stale);
        }
    }
}
