package org.telvix.bsf.engines.rexx.endtoend;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.List;

import org.apache.bsf.BSFException;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.telvix.bsf.engines.rexx.RexxAndJava;

/**
 * The program a script runs nested in keeps its own state, and a nested
 * script that does not parse fails as a Java exception, for each way a
 * script runs nested: a Rexx routine behind a Java interface, called
 * directly or by a TreeSet, and a script started from inside a BSF call.
 */
class NestedRunGuardTest {

    private static final String NESTED = "'" + NestedRuns.NAME + "'";

    private static RexxAndJava outer;

    @BeforeAll
    static void loadLibrary() {
        outer = NestedRuns.loadWithOuterPeer();
    }

    @BeforeEach
    void clear() {
        NestedRuns.clear();
    }

    /** Line 1 of a script: runs {@code source} nested once, by the named way. */
    private static String runNested(String way, String source) {
        switch (way) {
            case "function":
                return "f = BSF('createProxy', 'source', " + NestedRuns.quoted(source) + ", 'java.util.function.Function');"
                        + " x = BSF('invoke', f, 'apply', 'a')\n";
            case "comparator":
                return "c = BSF('createProxy', 'source', " + NestedRuns.quoted(source) + ", 'java.util.Comparator');"
                        + " s = BSF('registerBean', '', 'java.util.TreeSet', c);"
                        + " call BSF 'invoke', s, 'add', 'a'; x = BSF('invoke', s, 'add', 'b')\n";
            default:
                return "x = BSF('invokeStatic', " + NESTED + ", 'run', 'outer', " + NestedRuns.quoted(source) + ")\n";
        }
    }

    private static final List<String> WAYS = List.of("function", "comparator", "script");

    // Ends by EXIT on its fourth line, which left Regina's current clause there.
    private static final String ENDS_BY_EXIT = "nop\nnop\nnop\nexit 1";

    @Test
    void theOuterProgramKeepsItsNameAndLine() throws BSFException {
        for (String way : WAYS) {
            String script = runNested(way, ENDS_BY_EXIT)
                    + "parse source . how name\n"
                    + "call where\n"
                    + "return how name line sourceline()\n"
                    + "where: line = sigl; return\n";
            assertEquals("FUNCTION outer.rex 3 5", outer.jniRexxStart("outer.rex", script, null), way);
        }
    }

    @Test
    void theOuterProgramsErrorNamesItAndItsLine() {
        for (String way : WAYS) {
            String script = runNested(way, ENDS_BY_EXIT) + "y = 'a' + 1\n";
            String message = assertThrows(BSFException.class,
                    () -> outer.jniRexxStart("outer.rex", script, null), way).getMessage();
            String[] lines = message.split("\n", -1);
            assertEquals("Error 41 running \"outer.rex\", line 2: Bad arithmetic conversion",
                    lines[lines.length - 1], way);
        }
    }

    @Test
    void aNestedScriptThatDoesNotParseFailsAsAJavaException() throws BSFException {
        String[][] cases = {
            {"say 'never closed", "6"},
            {"do i = 1 to 2\nsay i", "14"},
            {"if then else", "64"},
        };
        for (String way : WAYS) {
            for (String[] bad : cases) {
                String script = "signal on syntax name trapped\n"
                        + runNested(way, bad[0])
                        + "return 'went on'\n"
                        + "trapped: return rc sigl BSF('invokeStatic', 'java.lang.Integer', 'parseInt', '7')\n";
                assertEquals("40 2 7", outer.jniRexxStart("outer.rex", script, null), way + ": " + bad[0]);
            }
        }
        // The nested script's own failure names the interpreter's code.
        assertEquals("failed", NestedRuns.runRecordingFailure("outer", "say 'never closed"));
        String script = "return BSF('invokeStatic', " + NESTED + ", 'runRecordingFailure', 'outer', 'do')";
        assertEquals("failed", outer.jniRexxStart("outer.rex", script, null));
        List<String> failures = NestedRuns.failures();
        assertEquals(2, failures.size(), failures.toString());
        assertTrue(failures.get(0).contains("[-6]"), failures.get(0));
        assertTrue(failures.get(1).contains("[-14]"), failures.get(1));
    }
}
