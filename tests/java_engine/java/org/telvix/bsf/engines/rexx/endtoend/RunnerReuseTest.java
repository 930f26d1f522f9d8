package org.telvix.bsf.engines.rexx.endtoend;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.StringWriter;
import java.net.URL;
import java.net.URLClassLoader;
import java.time.Duration;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.Callable;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicReference;

import javax.script.Compilable;
import javax.script.CompiledScript;
import javax.script.ScriptContext;
import javax.script.ScriptEngine;
import javax.script.ScriptEngineManager;
import javax.script.ScriptException;
import javax.script.SimpleScriptContext;

import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.telvix.bsf.engines.rexx.RexxScriptEngine;

/**
 * The runner threads that javax.script runs scripts on are kept between
 * scripts: what a kept runner must not carry from one script to the next.
 */
class RunnerReuseTest {

    private static final String THREAD = "BSF('invokeStatic', '" + RunnerProbe.NAME + "', 'thread')";
    private static final String LOADER = "BSF('invokeStatic', '" + RunnerProbe.NAME + "', 'loader')";
    private static final String READY = "call BSF 'invokeStatic', '" + NestedHalts.NAME + "', 'ready'\n";

    private ScriptEngine engine;

    @BeforeEach
    void newEngine() {
        engine = new ScriptEngineManager().getEngineByName("rexx");
        engine.setContext(quietContext());
    }

    /**
     * A label before the first clause: a script that has one may call
     * itself, so it runs on a runner thread, whatever the caller's stack.
     */
    private static final String ON_RUNNER = "onRunner: ";

    private String eval(String script) throws ScriptException {
        return (String) engine.eval(ON_RUNNER + script);
    }

    @Test
    void scriptsOneAfterAnotherShareARunnerUntilOneFailsOrExits() throws ScriptException {
        CompiledScript again = ((Compilable) engine).compile(ON_RUNNER + "return " + THREAD);
        String first = eval("return " + THREAD);
        assertNotEquals(Thread.currentThread().getName(), first);
        for (int i = 0; i < 3; i++) {
            assertEquals(first, again.eval());
        }
        // Regina would report this failure's line for the next syntax error on the thread.
        assertThrows(ScriptException.class, () -> eval("x = 1 +"));
        ScriptException next = assertThrows(ScriptException.class, () -> eval("say 1\nsay 2\nx = (3"));
        assertEquals(3, next.getLineNumber(), next.getMessage());
        String second = eval("return " + THREAD);
        assertNotEquals(first, second);
        // So would it the line of an EXIT.
        assertNull(eval("nop\nexit"));
        ScriptException afterExit = assertThrows(ScriptException.class, () -> eval("say 1\nx = (3"));
        assertEquals(2, afterExit.getLineNumber(), afterExit.getMessage());
        assertNotEquals(second, eval("return " + THREAD));
    }

    @Test
    void aKeptRunnerTakesEachCallersLoaderAndKeepsNoneWhileIdle() throws Exception {
        ClassLoader own = Thread.currentThread().getContextClassLoader();
        String runner;
        try (URLClassLoader a = new URLClassLoader("loader-a", new URL[0], own);
             URLClassLoader b = new URLClassLoader("loader-b", new URL[0], own)) {
            Thread.currentThread().setContextClassLoader(a);
            runner = eval("return " + THREAD);
            assertEquals("loader-a", eval("return " + LOADER));
            Thread.currentThread().setContextClassLoader(b);
            assertEquals("loader-b " + runner, eval("return " + LOADER + " " + THREAD));
            Thread.currentThread().setContextClassLoader(null);
            assertEquals("none " + runner, eval("return " + LOADER + " " + THREAD));
            Thread.currentThread().setContextClassLoader(b);
            eval("return 1");
        } finally {
            Thread.currentThread().setContextClassLoader(own);
        }
        Thread idle = runnerThread(runner);
        assertNotNull(idle, runner + " is kept");
        assertNull(idle.getContextClassLoader(), "an idle runner holds no caller's loader");
    }

    @Test
    void anInterruptHaltsOnlyItsOwnScriptOnAKeptRunner() throws Exception {
        String runner = eval("return " + THREAD);
        AtomicReference<Object> outcome = new AtomicReference<>();
        Thread caller = new Thread(() -> {
            try {
                outcome.set(eval("signal on halt\n" + READY + "do forever; nop; end\nhalt: return 'halted on' "
                        + THREAD));
            } catch (Throwable t) {
                outcome.set(t);
            }
        });
        caller.start();
        NestedHalts.awaitReady();
        caller.interrupt();
        caller.join();
        assertEquals("halted on " + runner, outcome.get());
        assertEquals("2000000 " + runner, eval("do i = 1 to 2000000; end; return i - 1 " + THREAD),
                "the next script on the runner runs to its end");

        // Interrupted before it starts, the script halts at its first clause; the caller stays interrupted.
        Thread.currentThread().interrupt();
        ScriptException e = assertThrows(ScriptException.class, () -> eval("do forever; nop; end"));
        assertTrue(Thread.interrupted(), "the interrupt status stays");
        assertTrue(e.getMessage().contains("was halted"), e.getMessage());
        assertEquals("ran", eval("do i = 1 to 100000; end; return 'ran'"));
    }

    @Test
    void aTimeoutHaltsOnlyTheScriptItWasSetForOnAKeptRunner() throws ScriptException {
        String runner = eval("return " + THREAD);
        ((RexxScriptEngine) engine).setTimeout(Duration.ofMillis(100));
        assertEquals("timed out on " + runner,
                eval("signal on halt\ndo forever; nop; end\nhalt: return 'timed out on' " + THREAD));
        ((RexxScriptEngine) engine).setTimeout(null);
        // Longer than the timeout was: a timer left over would halt it.
        assertEquals("3000000 " + runner, eval("do i = 1 to 3000000; end; return i - 1 " + THREAD));
        ScriptContext shortOne = quietContext();
        shortOne.setAttribute(RexxScriptEngine.TIMEOUT, 1, ScriptContext.ENGINE_SCOPE);
        ScriptException e = assertThrows(ScriptException.class, () -> engine.eval("do forever; nop; end", shortOne));
        assertTrue(e.getMessage().contains("was halted"), e.getMessage());
    }

    @Test
    void anIdleRunnerThatIsInterruptedEnds() throws Exception {
        String runner = eval("return " + THREAD);
        Thread idle = runnerThread(runner);
        assertNotNull(idle, runner + " is kept");
        idle.interrupt();
        idle.join(TimeUnit.SECONDS.toMillis(30));
        assertFalse(idle.isAlive(), runner + " ended");
        assertNotEquals(runner, eval("return " + THREAD));
    }

    @Test
    void manyCallersAtOnceEachGetTheirOwnResults() throws Exception {
        CompiledScript twice = ((Compilable) engine).compile("parse arg n; return n * 2");
        int callers = 8;
        int runs = 300;
        ExecutorService pool = Executors.newFixedThreadPool(callers);
        try {
            List<Future<List<String>>> results = new ArrayList<>();
            for (int c = 0; c < callers; c++) {
                int first = c * runs;
                Callable<List<String>> caller = () -> {
                    List<String> wrong = new ArrayList<>();
                    SimpleScriptContext context = quietContext();
                    for (int n = first; n < first + runs; n++) {
                        context.setAttribute(ScriptEngine.ARGV, new Object[] {n}, ScriptContext.ENGINE_SCOPE);
                        Object result = (n % 2 == 0 ? twice.eval(context)
                                : engine.eval("parse arg n; return n * 2", context));
                        if (!String.valueOf(2 * n).equals(result)) {
                            wrong.add(n + " gave " + result);
                        }
                    }
                    return wrong;
                };
                results.add(pool.submit(caller));
            }
            for (Future<List<String>> result : results) {
                assertEquals(List.of(), result.get(2, TimeUnit.MINUTES));
            }
        } finally {
            pool.shutdownNow();
        }
    }

    /** The live thread of that name, or null. */
    private static Thread runnerThread(String name) {
        for (Thread thread : Thread.getAllStackTraces().keySet()) {
            if (thread.getName().equals(name)) {
                return thread;
            }
        }
        return null;
    }

    private static SimpleScriptContext quietContext() {
        SimpleScriptContext context = new SimpleScriptContext();
        context.setWriter(new StringWriter());
        context.setErrorWriter(new StringWriter());
        return context;
    }
}
