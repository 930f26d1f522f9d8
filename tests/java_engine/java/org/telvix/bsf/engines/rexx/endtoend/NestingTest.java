package org.telvix.bsf.engines.rexx.endtoend;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.List;

import org.apache.bsf.BSFException;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.telvix.bsf.engines.rexx.RexxAndJava;

/**
 * A script calls Java, which runs another script on the same thread. Each
 * peer has a bean "who" naming it, so a script's {@code BSF} calls show
 * which peer they reach.
 */
class NestingTest {

    private static final String NESTED = "'" + NestedRuns.NAME + "'";

    private static RexxAndJava outer;

    @BeforeAll
    static void loadLibrary() {
        outer = NestedRuns.loadWithOuterPeer("fresh", "middle", "deep");
    }

    @BeforeEach
    void clear() {
        NestedRuns.clear();
    }

    /** A script that runs {@code inner} on {@code peer} between two of its own BSF calls. */
    private static String aroundNestedRun(String peer, String inner) {
        return "first = BSF('lookupBean', 'who')\n"
                + "inner = BSF('invokeStatic', " + NESTED + ", 'run', '" + peer + "', " + NestedRuns.quoted(inner) + ")\n"
                + "last = BSF('lookupBean', 'who')\n"
                + "return first '/' inner '/' last\n";
    }

    @Test
    void nestedRunOnTheSamePeer() throws BSFException {
        assertEquals("outer / outer inside / outer", outer.jniRexxStart("outer.rex",
                aroundNestedRun("outer", "return BSF('lookupBean', 'who') 'inside'"), null));
    }

    @Test
    void nestedRunOnAFreshPeer() throws BSFException {
        assertEquals("outer / fresh inside / outer", outer.jniRexxStart("outer.rex",
                aroundNestedRun("fresh", "return BSF('lookupBean', 'who') 'inside'"), null));
    }

    @Test
    void twoNestingLevels() throws BSFException {
        String deep = "return '[' || BSF('lookupBean', 'who') || ']'";
        String middle = "a = BSF('lookupBean', 'who')\n"
                + "b = BSF('invokeStatic', " + NESTED + ", 'run', 'deep', " + NestedRuns.quoted(deep) + ")\n"
                + "return a b BSF('lookupBean', 'who')\n";
        assertEquals("outer / middle [deep] middle / outer",
                outer.jniRexxStart("outer.rex", aroundNestedRun("middle", middle), null));
    }

    @Test
    void nestedRunsGoOnWorkingRunAfterRun() throws BSFException {
        for (int i = 0; i < 50; i++) {
            assertEquals("outer / fresh " + i + " / outer", outer.jniRexxStart("outer.rex",
                    aroundNestedRun("fresh", "return BSF('lookupBean', 'who') " + i), null));
        }
    }

    @Test
    void nestedFailureReachesTheOuterScriptAsError40() {
        String message = assertThrows(BSFException.class, () -> outer.jniRexxStart("outer.rex",
                aroundNestedRun("fresh", "if 'inner' then nop"), null)).getMessage();
        // The outer program keeps its name and its clause's place.
        String[] lines = message.split("\n", -1);
        assertEquals("Error 40 running \"outer.rex\", line 2: Incorrect call to routine",
                lines[lines.length - 1], message);
    }

    @Test
    void innerAndOuterRunsKeepTheirTraceLinesApart() {
        String inner = "trace r\ninner_marker = 'in'\nif inner_marker then nop\n";
        String script = "trace r\n"
                + "outer_before = 'before'\n"
                + "r = BSF('invokeStatic', " + NESTED + ", 'runRecordingFailure', 'fresh', " + NestedRuns.quoted(inner) + ")\n"
                + "outer_after = r\n"
                + "if outer_after then nop\n";
        String outerMessage = assertThrows(BSFException.class,
                () -> outer.jniRexxStart("outer.rex", script, null)).getMessage();

        List<String> failures = NestedRuns.failures();
        assertEquals(1, failures.size());
        String innerMessage = failures.get(0);
        assertEquals(3, innerMessage.split("\n", -1).length, innerMessage);
        assertTrue(innerMessage.contains("+++ if inner_marker then nop"), innerMessage);
        assertTrue(innerMessage.contains("Error 34 running \"nested.rex\", line 3"), innerMessage);
        assertFalse(innerMessage.contains("outer_"), innerMessage);

        // The outer run's capture goes on after the inner run has ended.
        String[] outerLines = outerMessage.split("\n", -1);
        assertEquals(3, outerLines.length, outerMessage);
        assertEquals("       >V>   \"failed\"", outerLines[0]);
        assertEquals("     5 +++ if outer_after then nop", outerLines[1]);
        // Once a nested run has ended, Regina names the outer program
        // "<name>" in its messages.
        assertTrue(outerLines[2].matches("Error 34 running \".*\", line 5: .*"), outerMessage);
    }

    @Test
    void nestedRunPassesTextInThePlatformCharset() throws BSFException {
        assertEquals("outer / fresh é€😀 / outer", outer.jniRexxStart("outer.rex",
                aroundNestedRun("fresh", "return BSF('lookupBean', 'who') 'é€😀'"), null));
    }
}
