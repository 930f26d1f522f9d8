package org.telvix.bsf.engines.rexx.endtoend;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.nio.charset.Charset;

import org.apache.bsf.BSFException;
import org.junit.jupiter.api.Assumptions;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.telvix.bsf.engines.rexx.Java4Rexx;
import org.telvix.bsf.engines.rexx.RexxAndJava;
import org.telvix.bsf.engines.rexx.RexxRun;

/**
 * Text between Java and a script under the locale the test runs in: the
 * arguments, the source, the name, the result and the error text. With a
 * UTF-8 or US-ASCII default charset (the C locale) Rexx gets UTF-8, and a
 * byte that is not UTF-8 is the character U+DC00 plus the byte in Java; any
 * other charset converts as Java converts it. Either way every Rexx string
 * comes back byte for byte. The property kelvane.test.charset names the
 * charset the locale should give; a machine without that locale skips.
 */
class TextLocalesTest {

    private static RexxAndJava rexx;
    private static boolean utf8;

    @BeforeAll
    static void loadLibrary() {
        String expected = System.getProperty("kelvane.test.charset");
        String actual = Charset.defaultCharset().name();
        if (!actual.equals(expected)) {
            System.out.println("SKIP: the locale " + System.getenv("LC_ALL") + " gives Java the charset "
                    + actual + " instead of " + expected + " (run scripts/install-deps.sh test to make it)");
        }
        Assumptions.assumeTrue(actual.equals(expected), "the locale is missing");
        utf8 = actual.equals("UTF-8") || actual.equals("US-ASCII");
        Java4Rexx.loadLibrary();
        rexx = NestedRuns.peer("text", new RexxAndJava());
    }

    private static String run(String name, String script, String... args) throws BSFException {
        return rexx.jniRexxStart(name, script, args);
    }

    /** Java text, and its bytes in Rexx (hex) with UTF-8 and with Latin-9. */
    private static final String[][] JAVA_TO_REXX = {
        {"abc", "616263", "616263"},
        {"é", "C3A9", "E9"},
        {"€", "E282AC", "A4"},
        {"😀", "F09F9880", "3F"},
        {"\uDCFF\uDC80", "FF80", "3F3F"},
        {"\uD800", "EDA080", "3F"},
        {"a\0b", "610062", "610062"},
        {"", "", ""},
    };

    @Test
    void argumentsReachRexxAsTheirBytes() throws BSFException {
        for (String[] c : JAVA_TO_REXX) {
            String hex = utf8 ? c[1] : c[2];
            assertEquals(hex, run("args.rex", "return c2x(arg(1))", c[0]), c[0]);
            // The source and the name cross the same way; NUL aside, which
            // neither may hold.
            if (c[0].indexOf('\0') < 0) {
                assertEquals(hex, run("source.rex", "return c2x('" + c[0] + "')"), c[0]);
                assertEquals(hex, run(c[0] + "|", "parse source . . name '|'; return c2x(name)"), c[0]);
            }
        }
    }

    /**
     * Variables set from Java before the first clause cross the same way:
     * all of them in one text, each name and value a piece of it, so a
     * piece that began or ended a unit off would show in its neighbours.
     */
    @Test
    void variablesReachRexxAsTheirBytes() throws BSFException, RexxRun.Failure {
        RexxRun run = new RexxRun(rexx, "vars.rex",
                "s = ''; do i = 1 to v.0; s = s c2x(v.i); end; return s c2x(long) c2x(t.x)");
        StringBuilder expected = new StringBuilder();
        for (int i = 0; i < JAVA_TO_REXX.length; i++) {
            run.variable("v." + (i + 1), JAVA_TO_REXX[i][0]);
            expected.append(' ').append(utf8 ? JAVA_TO_REXX[i][1] : JAVA_TO_REXX[i][2]);
        }
        // A value and a name each longer than the library's buffers for them.
        String longValue = "é".repeat(300);
        String longTail = "T".repeat(200);
        run.variable("v.0", String.valueOf(JAVA_TO_REXX.length)).variable("long", longValue)
                .variable("x", longTail).variable("t." + longTail, "€").variable("skipped", null);
        expected.append(' ').append((utf8 ? "C3A9" : "E9").repeat(300)).append(' ').append(utf8 ? "E282AC" : "A4");
        assertEquals(expected.toString(), run.run());
    }

    /** Rexx bytes (hex), and the Java text they give with UTF-8 and with Latin-9. */
    private static final String[][] REXX_TO_JAVA = {
        {"C3A9", "é", "Ã©"},
        {"E9", "\uDCE9", "é"},
        {"A4", "\uDCA4", "€"},
        {"F09F9880", "😀", "ð\u009F\u0098\u0080"},
        {"FFC0AF", "\uDCFF\uDCC0\uDCAF", "ÿÀ¯"},
        {"610062", "a\0b", "a\0b"},
    };

    @Test
    void resultsReachJavaAsTheirCharacters() throws BSFException {
        for (String[] c : REXX_TO_JAVA)
            assertEquals(utf8 ? c[1] : c[2], run("result.rex", "return x2c('" + c[0] + "')"), c[0]);
    }

    @Test
    void everyByteComesBackFromJava() throws BSFException {
        for (int b = 0; b < 256; b++) {
            String hex = String.format("%02X", b);
            for (String bytes : new String[] {hex, hex + "41", "C3" + hex, "F09F98" + hex}) {
                String text = run("byte.rex", "return x2c('" + bytes + "')");
                assertEquals(bytes, run("byte.rex", "return c2x(arg(1))", text), bytes);
            }
        }
    }

    @Test
    void megabyteTextsCrossWhole() throws BSFException {
        String piece = utf8 ? "é€😀\uDCFF" : "é€ÿ";
        String big = piece.repeat(100_000);
        assertEquals(big, run("big.rex", "return arg(1)", big));
        assertEquals(utf8 ? "1000000" : "300000", run("big.rex", "return length(arg(1))", big));
        // A clause holds far less than a megabyte: the source builds it up.
        String line = "t = t || '" + piece.repeat(10) + "'\n";
        assertEquals(big, run("big.rex", "t = ''\n" + line.repeat(10_000) + "return t"));
    }

    @Test
    void errorTextKeepsTheCharactersOfTheClause() {
        String text = utf8 ? "é€😀\uDCFF" : "é€ÿ";
        BSFException e = assertThrows(BSFException.class, () -> run("naïve.rex", "x = '" + text + "' + 1"));
        assertEquals("     1 +++ x = '" + text + "' + 1\n"
                + "Error 41 running \"naïve.rex\", line 1: Bad arithmetic conversion", e.getMessage());
    }

    @Test
    void nulInTheSourceOrTheNameIsRefused() throws BSFException {
        BSFException e = assertThrows(BSFException.class, () -> run("nul.rex", "say 1\nreturn 'a\0b'"));
        assertEquals("jniRexxStart(): the script source contains a NUL character (U+0000) on line 2,"
                + " which Rexx cannot read", e.getMessage());
        e = assertThrows(BSFException.class, () -> run("nul\0.rex", "return 1"));
        assertEquals("jniRexxStart(): the script name contains a NUL character (U+0000), which Rexx cannot read",
                e.getMessage());
        assertEquals("fine", run("after.rex", "return 'fine'"));
    }
}
