package org.telvix.bsf.engines.rexx.endtoend;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.List;
import java.util.Vector;

import org.apache.bsf.BSFEngine;
import org.apache.bsf.BSFException;
import org.apache.bsf.BSFManager;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.telvix.bsf.engines.rexx.RexxEngine;

/** The Rexx engine end to end, as a BSF user meets it through BSFManager. */
class BsfEngineTest {

    private BSFManager manager;

    @BeforeAll
    static void registerEngine() {
        RexxEngine.register();
    }

    @BeforeEach
    void newManager() {
        manager = new BSFManager();
    }

    @Test
    void rexAndRexxFilesAreRexx() throws BSFException {
        assertEquals("rexx", BSFManager.getLangFromFilename("script.rex"));
        assertEquals("rexx", BSFManager.getLangFromFilename("script.rexx"));
        assertTrue(manager.loadScriptingEngine("rexx") instanceof RexxEngine);
    }

    @Test
    void evalReturnsWhatTheScriptReturns() throws BSFException {
        assertEquals("42", manager.eval("rexx", "answer.rex", 0, 0, "return 6 * 7"));
        assertEquals("", manager.eval("rexx", "empty.rex", 0, 0, "return ''"));
        assertEquals(null, manager.eval("rexx", "none.rex", 0, 0, "return"));
        assertEquals("answer.rex", manager.eval("rexx", "answer.rex", 0, 0, "parse source . . n; return n"));
    }

    @Test
    void execRunsAScriptThatUsesADeclaredBean() throws BSFException {
        List<String> list = new ArrayList<>();
        manager.declareBean("list", list, List.class);
        manager.exec("rexx", "exec.rex", 0, 0,
                "call BSF 'invoke', 'list', 'add', 'from Rexx'\ncall BSF 'invoke', 'list', 'add', 'é€😀'");
        assertEquals(List.of("from Rexx", "é€😀"), list);
    }

    @Test
    void declaredBeansComeAndGo() throws BSFException {
        String lookup = "call BSF 'lookupBean', 'greeting'\n"
                + "if symbol('RESULT') == 'VAR' then return result\n"
                + "return '(none)'\n";
        assertEquals("(none)", manager.eval("rexx", "bean.rex", 0, 0, lookup));
        manager.declareBean("greeting", "hello", String.class);
        assertEquals("hello", manager.eval("rexx", "bean.rex", 0, 0, lookup));
        manager.undeclareBean("greeting");
        assertEquals("(none)", manager.eval("rexx", "bean.rex", 0, 0, lookup));
    }

    @Test
    void beanRegisteredByTheManagerIsReachable() throws BSFException {
        StringBuilder builder = new StringBuilder("Java");
        manager.registerBean("builder", builder);
        manager.exec("rexx", "register.rex", 0, 0, "call BSF 'invoke', 'builder', 'append', ' and Rexx'");
        assertEquals("Java and Rexx", builder.toString());
    }

    @Test
    void applyPassesArgumentsToTheParameters() throws BSFException {
        Vector<String> names = new Vector<>(List.of("a", "b"));
        Vector<Object> values = new Vector<>(List.of(20, "22"));
        assertEquals("42", manager.apply("rexx", "apply.rex", 0, 0, "return a + b", names, values));
    }

    @Test
    void callRunsARoutine() throws BSFException {
        BSFEngine engine = manager.loadScriptingEngine("rexx");
        assertEquals("9", engine.call(null, "max", new Object[] {3, 9, 4}));
        assertEquals("42", engine.call("twice: return arg(1) * 2", "twice", new Object[] {21}));
    }

    @Test
    void beansMadeDuringARunLeaveTheManagerWhenItEnds() throws BSFException {
        List<String> passed = new ArrayList<>(List.of("x"));
        Vector<String> names = new Vector<>(List.of("list"));
        Object applied = manager.apply("rexx", "apply.rex", 0, 0,
                "call BSF 'invoke', list, 'add', 'y'; return list", names, new Vector<>(List.of(passed)));
        assertEquals("[x, y]", passed.toString());
        assertSame(passed, applied, "the argument's bean name comes back as the object");

        BSFEngine engine = manager.loadScriptingEngine("rexx");
        String called = (String) engine.call("size: return BSF('invoke', arg(1), 'size') arg(1)", "size",
                new Object[] {passed});
        assertEquals("2", called.substring(0, 1));
        assertEquals(null, manager.lookupBean(called.substring(2)));

        manager.declareBean("keep", passed, List.class);
        String made = (String) manager.eval("rexx", "made.rex", 0, 0,
                "call BSF 'registerBean', 'named', 'java.util.ArrayList';"
                        + " return 'it' BSF('invoke', 'keep', 'iterator')");
        assertEquals(null, manager.lookupBean(made.substring(3)), "a result's bean ends with the run");
        assertTrue(manager.lookupBean("named") != null, "a bean the script named stays");
        assertTrue(manager.lookupBean("keep") == passed, "a declared bean stays");
    }

    @Test
    void failingScriptThrowsWithItsTraceLines() {
        BSFException e = assertThrows(BSFException.class, () -> manager.eval("rexx", "bad.rex", 0, 0,
                "trace r\nx = 1\nif x + 1 then nop\n"));
        String message = e.getMessage();
        assertFalse(message.endsWith("\n"), message);
        String[] lines = message.split("\n", -1);
        assertEquals(4, lines.length, message);
        assertEquals("Rexx error 34 in \"bad.rex\", line 3: Logical value not \"0\" or \"1\"", lines[0]);
        assertEquals("     3 +++ if x + 1 then nop", lines[2]);
        assertTrue(lines[3].startsWith("Error 34 running \"bad.rex\", line 3"), message);
        assertEquals(BSFException.REASON_EXECUTION_ERROR, e.getReason());
    }

    @Test
    void errorsTellNumberTextAndLineFromWhereTheScriptStarts() {
        record Case(String source, int lineNo, String expected) { }
        for (Case c : List.of(
                new Case("say 'fine'\nsay 'never closed", 0, "Rexx error 6 in \"x.rex\", line 2: Unmatched"),
                new Case("say 'fine'\nsay 'never closed", 10, "Rexx error 6 in \"x.rex\", line 11: Unmatched"),
                new Case("nop\nx = 1 + 'a'", 5, "Rexx error 41 in \"x.rex\", line 6: Bad arithmetic"))) {
            BSFException e = assertThrows(BSFException.class,
                    () -> manager.eval("rexx", "x.rex", c.lineNo, 0, c.source));
            assertTrue(e.getMessage().startsWith(c.expected), e.getMessage());
            assertEquals(BSFException.REASON_EXECUTION_ERROR, e.getReason());
        }
    }

    @Test
    void theExceptionOfAFailedBsfCallIsTheTarget() throws BSFException {
        manager.declareBean("list", new ArrayList<String>(), List.class);
        BSFException e = assertThrows(BSFException.class, () -> manager.exec("rexx", "get.rex", 0, 0,
                "call BSF 'invoke', 'list', 'get', 3"));
        assertTrue(e.getTargetException() instanceof IndexOutOfBoundsException, String.valueOf(e.getTargetException()));
    }

    @Test
    void callOfARoutineWithoutResultAndApplyOfAHashBangScript() throws BSFException {
        BSFEngine engine = manager.loadScriptingEngine("rexx");
        assertEquals(null, engine.call("exit\nquiet: return", "quiet", new Object[0]));
        assertEquals("7", engine.call("exit\nseven: return 7", "seven", new Object[0]));
        Vector<String> names = new Vector<>(List.of("a", "b"));
        Vector<Object> values = new Vector<>(List.of(2, 3));
        assertEquals("5", engine.apply("add.rex", 0, 0, "#!/usr/bin/env regina\nreturn a + b", names, values));
    }

    @Test
    void classNamesResolveThroughTheManagersLoaderOfTheMoment() throws Exception {
        BSFEngine engine = manager.loadScriptingEngine("rexx");
        String script = "return BSF('getStaticValue', '" + NestedRuns.NAME + "', 'NAME')";
        manager.setClassLoader(new ClassLoader(null) { });
        assertThrows(BSFException.class, () -> engine.eval("load.rex", 0, 0, script));
        manager.setClassLoader(BsfEngineTest.class.getClassLoader());
        assertEquals(NestedRuns.NAME, engine.eval("load.rex", 0, 0, script));
    }

    @Test
    void haltOfAScriptWaitingInJavaSparesTheScriptNestedThere() throws BSFException {
        RexxEngine engine = (RexxEngine) manager.loadScriptingEngine("rexx");
        NestedHalts.outer = engine;
        NestedHalts.inner = new javax.script.ScriptEngineManager().getEngineByName("rexx");
        assertEquals("halted after inner ran to 1001", engine.eval("nested.rex", 0, 0, "signal on halt\n"
                + "r = BSF('invokeStatic', '" + NestedHalts.NAME + "', 'haltOuterThenRunInner')\n"
                + "do forever; nop; end\nhalt: return 'halted after' r"));
    }

    @Test
    void aHaltAskedInTheLastClauseHaltsNothingThatRunsAfterIt() throws Exception {
        NestedHalts.outer = (RexxEngine) manager.loadScriptingEngine("rexx");
        javax.script.ScriptEngine caller = new javax.script.ScriptEngineManager().getEngineByName("rexx");
        // Both scripts of the outer engine run nested on the caller's thread,
        // which then goes on with the caller's script.
        assertEquals("late, next ran, and the caller ran on", caller.eval("r = BSF('invokeStatic', '"
                + NestedHalts.NAME + "', 'haltLateThenRunAgain')\nreturn r || ', and the caller ran on'"));
    }

    @Test
    void haltStopsTheEnginesScript() throws Exception {
        RexxEngine engine = (RexxEngine) manager.loadScriptingEngine("rexx");
        java.util.concurrent.CompletableFuture<Object> run = java.util.concurrent.CompletableFuture.supplyAsync(() -> {
            try {
                return engine.eval("loop.rex", 0, 0, "signal on halt\ncall BSF 'invokeStatic', '"
                        + NestedHalts.NAME + "', 'ready'\ndo forever; nop; end\nhalt: return 'halted'");
            } catch (BSFException e) {
                return e;
            }
        });
        NestedHalts.awaitReady();
        engine.halt();
        assertEquals("halted", run.get());
        BSFException e = assertThrows(BSFException.class, () -> {
            java.util.concurrent.CompletableFuture.runAsync(() -> {
                try {
                    Thread.sleep(100);
                } catch (InterruptedException ignored) {
                    Thread.currentThread().interrupt();
                }
                engine.halt();
            });
            engine.eval("loop.rex", 0, 0, "do forever; nop; end");
        });
        assertTrue(e.getMessage().startsWith("the Rexx script \"loop.rex\" was halted"), e.getMessage());
    }

    @Test
    void scriptsOfTwoManagersReachTheirOwnBeans() throws BSFException {
        BSFManager other = new BSFManager();
        manager.declareBean("who", "first", String.class);
        other.declareBean("who", "second", String.class);
        assertEquals("first", manager.eval("rexx", "who.rex", 0, 0, "return BSF('lookupBean', 'who')"));
        assertEquals("second", other.eval("rexx", "who.rex", 0, 0, "return BSF('lookupBean', 'who')"));
    }
}
