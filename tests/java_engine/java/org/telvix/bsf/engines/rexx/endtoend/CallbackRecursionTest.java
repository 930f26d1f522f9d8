package org.telvix.bsf.engines.rexx.endtoend;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import org.apache.bsf.BSFException;
import org.apache.bsf.BSFManager;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.telvix.bsf.engines.rexx.RexxAndJava;
import org.telvix.bsf.engines.rexx.RexxEngine;

/**
 * Recursions through a Rexx routine behind a Java interface, whose every
 * level calls the proxy again through BSF, from a Java-first program: run
 * on the test's own thread, whose stack is Java's default, and as a script
 * of the BSF engine. 10,000 levels come back with their depth; a recursion
 * without end fails with a clear error, and Rexx still runs afterwards.
 */
class CallbackRecursionTest {

    private static RexxAndJava outer;

    @BeforeAll
    static void loadLibrary() {
        outer = NestedRuns.loadWithOuterPeer();
        RexxEngine.register();
    }

    /**
     * A script that calls {@code routine}, the routine of a ToIntBiFunction
     * proxy, with the proxy and {@code start}, and returns what it returns.
     */
    private static String recursion(String routine, int start) {
        return "call BsfShowErrorMessage 0\n"
                + "self = BSF('createProxy', 'source', " + NestedRuns.quoted(routine)
                + ", 'java.util.function.ToIntBiFunction')\n"
                + "return BSF('invoke', self, 'applyAsInt', self, " + start + ")";
    }

    private static final String COUNTDOWN = recursion("parse arg method, self, n; if n = 0 then return 0;"
            + " return 1 + BSF('invoke', self, 'applyAsInt', self, n - 1)", 10000);

    /** Each level that fails returns no value, which fails the level above it in turn. */
    private static final String RUNAWAY = recursion("parse arg method, self, n; signal on syntax;"
            + " return BSF('invoke', self, 'applyAsInt', self, n + 1); syntax: return", 1);

    /** The script itself failed at its own BSF call, with error 40. */
    private static void assertRunawayFailed(BSFException e) {
        assertTrue(e.getMessage().contains("Error 40 running \"runaway.rex\", line 3: Incorrect call to routine"),
                e.getMessage());
    }

    @Test
    void tenThousandLevelsOnTheCallersThread() throws BSFException {
        assertEquals("10000", outer.jniRexxStart("deep.rex", COUNTDOWN, null));
    }

    @Test
    void tenThousandLevelsInAnEngineScript() throws BSFException {
        assertEquals("10000", new BSFManager().eval("rexx", "deep.rex", 0, 0, COUNTDOWN));
    }

    @Test
    void aRecursionWithoutEndOnTheCallersThreadFails() throws BSFException {
        assertRunawayFailed(assertThrows(BSFException.class, () -> outer.jniRexxStart("runaway.rex", RUNAWAY, null)));
        assertEquals("7", outer.jniRexxStart("after.rex", "return 3 + 4", null));
    }

    @Test
    void aRecursionWithoutEndInAnEngineScriptFails() throws BSFException {
        BSFManager manager = new BSFManager();
        assertRunawayFailed(assertThrows(BSFException.class, () -> manager.eval("rexx", "runaway.rex", 0, 0, RUNAWAY)));
        assertEquals("7", manager.eval("rexx", "after.rex", 0, 0, "return 3 + 4"));
    }
}
