package org.telvix.bsf.engines.rexx.endtoend;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.util.Map;

import javax.script.ScriptEngine;
import javax.script.ScriptEngineManager;

import org.junit.jupiter.api.Test;
import org.telvix.bsf.engines.rexx.Java4Rexx;
import org.telvix.bsf.engines.rexx.RexxAndJava;
import org.telvix.bsf.engines.rexx.RexxRun;

/**
 * Variables with long tails set from Java reach the script in full. They
 * once went through the interpreter's symbolic set, which wrote the tail
 * over its heap and crashed the process in that run or the next, so every
 * case runs a few times.
 */
class LongTailsTest {

    static {
        Java4Rexx.loadLibrary();
    }

    private final RexxAndJava rexx = new RexxAndJava();

    @Test
    void longTailsSetThroughRexxRunReachTheScript() throws Exception {
        for (int round = 0; round < 3; round++) {
            for (int length : new int[] {1000, 1 << 19}) {
                String tail = "t".repeat(length);
                String result = new RexxRun(rexx, "tails.rex", "t = copies('T', " + length + "); return length(x.t) x.t")
                        .variable("x." + tail, "v" + round).run();
                assertEquals("2 v" + round, result, length + " characters, round " + round);
            }
            assertEquals("sub", new RexxRun(rexx, "tails.rex", "return x.3")
                    .variable("i", "3").variable("x.i", "sub").run());
        }
    }

    @Test
    void aStemBindingWithALongKeyReachesTheScript() throws Exception {
        ScriptEngine engine = new ScriptEngineManager().getEngineByName("rexx");
        for (int round = 0; round < 3; round++) {
            engine.put("m.", Map.of("k".repeat(400), "long key", "short", "short key"));
            assertEquals("long key|short key", engine.eval("k = copies('K', 400); return m.k || '|' || m.short"));
        }
    }

    @Test
    void aNameLongerThanTheLimitIsRefused() {
        RexxRun run = new RexxRun(rexx, "tails.rex", "return 1");
        run.variable("x." + "t".repeat(RexxRun.NAME_LENGTH_MAX - 2), "fits");
        assertThrows(IllegalArgumentException.class,
                () -> run.variable("x." + "t".repeat(RexxRun.NAME_LENGTH_MAX - 1), "too long"));
    }
}
