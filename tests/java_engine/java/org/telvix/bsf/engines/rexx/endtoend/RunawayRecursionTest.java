package org.telvix.bsf.engines.rexx.endtoend;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.StringWriter;

import javax.script.ScriptEngine;
import javax.script.ScriptEngineManager;
import javax.script.ScriptException;
import javax.script.SimpleScriptContext;

import org.apache.bsf.BSFException;
import org.apache.bsf.BSFManager;
import org.junit.jupiter.api.Test;
import org.telvix.bsf.engines.rexx.RexxEngine;

/**
 * A recursion without end: Regina would spend the thread's stack and end
 * the process. The run is halted with a failure that says why, and the VM
 * goes on. Its own process, as ctest runs each class: should the guard fail,
 * only this test dies.
 */
class RunawayRecursionTest {

    /** No PROCEDURE: each level costs the interpreter little memory besides its stack. */
    private static final String RUNAWAY = "call g 1\nreturn 'never'\ng: call g arg(1) + 1";

    private static final String SPENT = "for calls nested too deep";

    @Test
    void aRunawayRecursionEndsWithAClearErrorAndTheVmGoesOn() throws Exception {
        ScriptEngine engine = new ScriptEngineManager().getEngineByName("rexx");
        SimpleScriptContext context = new SimpleScriptContext();
        context.setWriter(new StringWriter());
        context.setErrorWriter(new StringWriter());
        ScriptException e = assertThrows(ScriptException.class, () -> engine.eval(RUNAWAY, context));
        assertTrue(e.getMessage().contains(SPENT), e.getMessage());
        // A deep recursion that ends stays well within the guard.
        assertEquals("10000", engine.eval(
                "return f(10000)\nf: procedure; parse arg n; if n = 0 then return 0; return 1 + f(n - 1)", context));

        RexxEngine.register();
        BSFManager manager = new BSFManager();
        BSFException b = assertThrows(BSFException.class, () -> manager.eval("rexx", "runaway.rex", 0, 0, RUNAWAY));
        assertTrue(b.getMessage().contains(SPENT), b.getMessage());
        assertEquals("1", manager.eval("rexx", "after.rex", 0, 0, "return 1"));
    }
}
