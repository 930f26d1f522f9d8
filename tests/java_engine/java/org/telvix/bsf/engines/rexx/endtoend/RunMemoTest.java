package org.telvix.bsf.engines.rexx.endtoend;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;

import java.io.StringWriter;

import javax.script.Compilable;
import javax.script.CompiledScript;
import javax.script.ScriptEngine;
import javax.script.ScriptEngineManager;
import javax.script.SimpleScriptContext;

import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.telvix.bsf.engines.rexx.Java4Rexx;
import org.telvix.bsf.engines.rexx.RexxAndJava;
import org.telvix.bsf.engines.rexx.RexxRun;

/**
 * A RexxRun takes its name and source from the thread's memo of its last
 * run when they are the very strings of that run, as jniRexxStart does:
 * runs of both kinds on one thread, in any order, each run their own text
 * under their own name.
 */
class RunMemoTest {

    @BeforeAll
    static void loadLibrary() {
        Java4Rexx.loadLibrary();
    }

    @Test
    void runsOfBothKindsOnOneThreadRunTheirOwnTexts() throws Exception {
        RexxAndJava rexx = new RexxAndJava();
        String source = "parse source . . name; return name '1'";
        byte[] image = new RexxRun(rexx, "one.rex", source).compile();
        String[][] runs = {
            // kind, name, source, expected result
            {"run", "one.rex", source, "one.rex 1"},
            {"start", "one.rex", source, "one.rex 1"},                              // the very same strings
            {"image", "one.rex", source, "one.rex 1"},
            {"run", new String("one.rex"), new String(source), "one.rex 1"},       // equal copies
            {"run", "two.rex", source, "two.rex 1"},                              // another name
            {"start", "two.rex", "parse source . . name; return name '2'", "two.rex 2"},
            {"run", "two.rex", "parse source . . name; return name '2'", "two.rex 2"},
            {"run", "two.rex", "parse source . . name; return name '22'", "two.rex 22"},
            {"image", "one.rex", source, "one.rex 1"},                            // back to the first
            {"start", "one.rex", source, "one.rex 1"},
        };
        for (String[] run : runs) {
            String result;
            switch (run[0]) {
                case "run":
                    result = new RexxRun(rexx, run[1], run[2]).run();
                    break;
                case "start":
                    result = rexx.jniRexxStart(run[1], run[2], null);
                    break;
                default:
                    result = RexxRun.ofImage(rexx, run[1], image).run();
                    break;
            }
            assertEquals(run[3], result, String.join(" ", run));
        }
    }

    @Test
    void whetherASourceHasAClauseGoesWithItsOwnText() throws Exception {
        RexxAndJava rexx = new RexxAndJava();
        String nothing = "/* nothing */";
        String something = "return 'something'";
        for (int round = 0; round < 2; round++) {
            assertNull(rexx.jniRexxStart("none.rex", nothing, null));
            assertEquals("something", new RexxRun(rexx, "some.rex", something).run());
            assertEquals("something", rexx.jniRexxStart("some.rex", something, null));
            assertNull(new RexxRun(rexx, "none.rex", nothing).run());
            assertNull(rexx.jniRexxStart("none.rex", nothing, null));
            assertEquals("something", rexx.jniRexxStart("some.rex", something, null));
        }
    }

    @Test
    void compiledScriptsGiveEveryResultAgain() throws Exception {
        ScriptEngine engine = new ScriptEngineManager().getEngineByName("rexx");
        SimpleScriptContext context = new SimpleScriptContext();
        context.setWriter(new StringWriter());
        context.setErrorWriter(new StringWriter());
        for (String text : new String[] {"1", "0", "a", " ", "~", "é", "10", ""}) {
            CompiledScript script = ((Compilable) engine).compile("return '" + text + "'");
            for (int i = 0; i < 3; i++) {
                assertEquals(text, script.eval(context), "[" + text + "] run " + i);
            }
        }
        assertNull(((Compilable) engine).compile("nop").eval(context));
    }
}
