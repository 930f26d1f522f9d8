package org.telvix.bsf.engines.rexx.endtoend;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import org.apache.bsf.BSFException;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.telvix.bsf.engines.rexx.Java4Rexx;
import org.telvix.bsf.engines.rexx.RexxAndJava;

/** A failing script reaches Java as a BSFException with the last trace lines. */
class FailuresTest {

    private static RexxAndJava rexx;

    @BeforeAll
    static void loadLibrary() {
        Java4Rexx.loadLibrary();
        rexx = NestedRuns.peer("failures", new RexxAndJava());
    }

    private static String failureOf(String name, String script) {
        return assertThrows(BSFException.class, () -> rexx.jniRexxStart(name, script, null)).getMessage();
    }

    @Test
    void runTimeErrorGivesTheLastThreeTraceLines() {
        String message = failureOf("fails.rex",
                "trace r\n"
                + "alpha = 1\n"
                + "beta = alpha + 1\n"
                + "if beta then nop\n");
        assertFalse(message.endsWith("\n"), message);
        String[] lines = message.split("\n", -1);
        assertEquals(3, lines.length, message);
        assertEquals("       >V>   \"2\"", lines[0]);
        assertEquals("     4 +++ if beta then nop", lines[1]);
        assertEquals("Error 34 running \"fails.rex\", line 4: Logical value not \"0\" or \"1\"", lines[2]);
        assertFalse(message.contains("alpha = 1"), message);
    }

    @Test
    void errorWithoutTracingGivesTheClauseAndTheErrorLine() {
        assertEquals("     1 +++ x = 'a' + 1\n"
                + "Error 41 running \"plain.rex\", line 1: Bad arithmetic conversion",
                failureOf("plain.rex", "x = 'a' + 1\nreturn x"));
    }

    @ParameterizedTest
    @CsvSource(delimiter = '|', value = {
        "x = 1 +; return x | -64",
        "/* unclosed        | -6",
        "do i = 1 to 2      | -14",
    })
    void failureWithoutATraceLineGivesTheReturnCodeMessage(String script, String rc) {
        assertEquals("..._jniRexxStart(): Rexx execution error has occurred (Rexx reported error # ["
                + rc + "])!", failureOf("parse.rex", script));
    }

    @Test
    void failingBsfCallInsideTheScriptEndsIt() {
        String message = failureOf("bsf.rex",
                "call BSF 'invokeStatic', 'no.such.Class', 'method'\nreturn 'not reached'");
        String[] lines = message.split("\n", -1);
        assertTrue(lines[lines.length - 1].startsWith("Error 40 running \"bsf.rex\", line 1"), message);
    }

    @Test
    void errorTextCrossesInThePlatformCharset() {
        String message = failureOf("text.rex", "x = 'é€😀' + 1");
        assertTrue(message.contains("x = 'é€😀' + 1"), message);
    }

    @Test
    void threadRunsScriptsAgainAfterAFailure() throws BSFException {
        failureOf("first.rex", "if 'x' then nop");
        assertEquals("failures", rexx.jniRexxStart("second.rex", "return BSF('lookupBean', 'who')", null));
        assertNull(rexx.jniRexxStart("third.rex", "return", null));
    }

    @Test
    void successfulRunAfterManyTraceLinesIsNoFailure() throws BSFException {
        assertEquals("done", rexx.jniRexxStart("traced.rex",
                "trace r\ndo i = 1 to 50; x = i; end\nreturn 'done'", null));
    }
}
