package org.telvix.bsf.engines.rexx.endtoend;

import static org.junit.jupiter.api.Assertions.assertEquals;

import javax.script.Bindings;
import javax.script.Compilable;
import javax.script.ScriptContext;
import javax.script.ScriptEngine;
import javax.script.ScriptEngineManager;

import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.telvix.bsf.engines.rexx.Java4Rexx;
import org.telvix.bsf.engines.rexx.RexxAndJava;
import org.telvix.bsf.engines.rexx.RexxRun;

/**
 * Scripts that set no variable run with small variable tables, which Regina
 * must never reorganise: a procedure whose table is reorganised loses its
 * counter, and its caller's variables come out wrong. Every other script
 * runs with Regina's own tables, whatever ran on the thread before it.
 */
class VariableTablesTest {

    /** 300 variables in each of 50 procedure levels: 1275 only with tables that hold them. */
    private static final String DEEP_LOCALS = "return deep(50)\n"
            + "deep: procedure; parse arg level\n"
            + "do j = 1 to 300; call value 'L' || j, level; end\n"
            + "below = 0; if level > 1 then below = deep(level - 1)\n"
            + "return below + value('L300')\n";

    @BeforeAll
    static void loadLibrary() {
        Java4Rexx.loadLibrary();
    }

    @Test
    void aScriptWithProceduresGetsReginasTablesAfterOneThatSetsNothing() throws Exception {
        RexxAndJava rexx = new RexxAndJava();
        for (int round = 0; round < 3; round++) {
            assertEquals("1", new RexxRun(rexx, "few.rex", "return 1").run());
            assertEquals("1275", new RexxRun(rexx, "deep.rex", DEEP_LOCALS).run(), "round " + round);
            assertEquals("1", rexx.jniRexxStart("few.rex", "return 1", null));
            assertEquals("1275", rexx.jniRexxStart("deep.rex", DEEP_LOCALS, null), "round " + round);
        }
    }

    @Test
    void bindingsUpToTheBoundAndBeyondReachAScriptThatSetsNothing() throws Exception {
        // Around the bound of 25 given variables that small tables take.
        for (int count : new int[] {1, 24, 25, 26, 400}) {
            ScriptEngine engine = new ScriptEngineManager().getEngineByName("rexx");
            Bindings bindings = engine.getBindings(ScriptContext.ENGINE_SCOPE);
            StringBuilder sum = new StringBuilder("return 0");
            for (int i = 1; i <= count; i++) {
                bindings.put("v" + i, i);
                sum.append(" + v").append(i);
            }
            var compiled = ((Compilable) engine).compile(sum.toString());
            String expected = String.valueOf(count * (count + 1) / 2);
            for (int round = 0; round < 2; round++) {
                assertEquals(expected, compiled.eval().toString(), count + " bindings");
                assertEquals("1275", new RexxRun(new RexxAndJava(), "deep.rex", DEEP_LOCALS).run());
            }
        }
    }
}
