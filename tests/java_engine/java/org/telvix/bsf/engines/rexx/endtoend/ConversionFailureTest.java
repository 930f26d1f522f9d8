package org.telvix.bsf.engines.rexx.endtoend;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import org.apache.bsf.BSFException;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.telvix.bsf.engines.rexx.RexxAndJava;

/**
 * A text that cannot be converted for Rexx fails the run with the Java
 * exception of the conversion, and nothing of the run stays behind. Runs in
 * a VM whose heap holds such a text once but not a second time, and whose
 * default charset is one that String.getBytes converts, so that it runs out
 * of memory.
 */
class ConversionFailureTest {

    private static final int HUGE = 40_000_000;

    private static RexxAndJava rexx;

    @BeforeAll
    static void loadLibrary() {
        rexx = NestedRuns.loadWithOuterPeer("fresh");
    }

    private static void assertThreadRunsScriptsAgain() throws BSFException {
        assertEquals("outer", rexx.jniRexxStart("after.rex", "return BSF('lookupBean', 'who')", null));
    }

    @Test
    void argumentThatCannotBeConverted() throws BSFException {
        assertThrows(OutOfMemoryError.class,
                () -> rexx.jniRexxStart("huge.rex", "return arg()", new String[] {"a", "x".repeat(HUGE)}));
        assertThreadRunsScriptsAgain();
    }

    @Test
    void sourceThatCannotBeConverted() throws BSFException {
        assertThrows(OutOfMemoryError.class,
                () -> rexx.jniRexxStart("huge.rex", "x".repeat(HUGE), null));
        assertThreadRunsScriptsAgain();
    }

    @Test
    void fileNameThatCannotBeConverted() throws BSFException {
        assertThrows(OutOfMemoryError.class,
                () -> rexx.jniRexxStart("x".repeat(HUGE), "return 1", null));
        assertThreadRunsScriptsAgain();
    }

    @Test
    void nestedRunThatFailsToConvertGivesTheThreadBackToTheOuterRun() throws BSFException {
        String script = "inner = BSF('invokeStatic', '" + NestedRuns.NAME + "', 'runWithHugeArgument', 'fresh', "
                + HUGE + ")\n"
                + "return inner '/' BSF('lookupBean', 'who')\n";
        assertEquals("out of memory / outer", rexx.jniRexxStart("outer.rex", script, null));
        assertThreadRunsScriptsAgain();
    }
}
