package org.telvix.bsf.engines.rexx.endtoend;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.util.concurrent.atomic.AtomicReference;

import org.apache.bsf.BSFException;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;
import org.telvix.bsf.engines.rexx.Java4Rexx;
import org.telvix.bsf.engines.rexx.RexxAndJava;

/** What a script gets from jniRexxStart and what it gives back. */
class ResultsAndArgumentsTest {

    private static final String DEFAULT_NAME = "a_Kelvane_script_without_supplied_source_location";
    private static final String SHOW_ARGUMENTS =
            "text = arg()\n"
            + "do i = 1 to arg()\n"
            + "  if arg(i, 'O') then text = text '(omitted)'; else text = text '[' || arg(i) || ']'\n"
            + "end\n"
            + "return text\n";

    private static RexxAndJava rexx;

    @BeforeAll
    static void loadLibrary() {
        Java4Rexx.loadLibrary();
        rexx = NestedRuns.peer("results", new RexxAndJava());
    }

    private static String run(String name, String script, String... args) throws BSFException {
        return rexx.jniRexxStart(name, script, args);
    }

    @Test
    void nullFileNameRunsUnderTheDefaultName() throws BSFException {
        assertEquals(DEFAULT_NAME, rexx.jniRexxStart(null, "parse source . . name; return name", null));
    }

    @ParameterizedTest
    @ValueSource(strings = {"given.rex", "", "/some/where/with blanks.rexx", "naïve-€-😀.rex"})
    void givenFileNameIsTheNameTheScriptSees(String name) throws BSFException {
        assertEquals(name, rexx.jniRexxStart(name, "parse source . . name; return name", null));
    }

    @Test
    void nullAndEmptyArgumentArraysGiveNoArguments() throws BSFException {
        assertEquals("0", rexx.jniRexxStart("args.rex", SHOW_ARGUMENTS, null));
        assertEquals("0", rexx.jniRexxStart("args.rex", SHOW_ARGUMENTS, new String[0]));
    }

    @Test
    void nullElementsAreOmittedArguments() throws BSFException {
        assertEquals("3 [a] (omitted) [c]", run("args.rex", SHOW_ARGUMENTS, "a", null, "c"));
        assertEquals("2 (omitted) []", run("args.rex", SHOW_ARGUMENTS, null, ""));
        assertEquals("1 [ two  words ]", run("args.rex", SHOW_ARGUMENTS, " two  words "));
    }

    @Test
    void emptyResultIsAnEmptyStringAndNoResultIsNull() throws BSFException {
        assertEquals("", run("r.rex", "return ''"));
        assertEquals("", run("r.rex", "exit ''"));
        assertNull(run("r.rex", "return"));
        assertNull(run("r.rex", "exit"));
        assertNull(run("r.rex", "x = 1"));
        assertEquals("7", run("r.rex", "exit 7"));
    }

    @ParameterizedTest
    @ValueSource(strings = {"", " ", "\n\n", ";", " ; ;\t", "/* only a comment */", "/* a /* nested */ one */",
        "-- a line comment", "#!/usr/bin/regina", "#!/usr/bin/regina\n/* nothing */\n", "\u001a"})
    void scriptWithoutAClauseReturnsNothing(String script) throws BSFException {
        assertNull(run("empty.rex", script));
    }

    @Test
    void scriptThatOnlyLooksEmptyStillRuns() throws BSFException {
        assertEquals("1", run("r.rex", "#!/usr/bin/regina\nreturn 1"));
        assertEquals("2", run("r.rex", "/* */ return 2 -- done"));
        // An unclosed comment is found while parsing, before any trace line.
        BSFException e = assertThrows(BSFException.class, () -> run("r.rex", "/* never closed"));
        assertEquals("..._jniRexxStart(): Rexx execution error has occurred (Rexx reported error # [-6])!",
                e.getMessage());
    }

    @Test
    void longResultsComeBackWhole() throws BSFException {
        assertEquals("ab".repeat(5000), run("long.rex", "return copies('ab', 5000)"));
        assertEquals("x".repeat(255), run("long.rex", "return copies('x', 255)"));
        assertEquals("y".repeat(256), run("long.rex", "return copies('y', 256)"));
    }

    @Test
    void textCrossesInThePlatformCharsetBothWays() throws BSFException {
        String text = "é€😀";
        assertEquals(text + "|9|ü😀",
                run("text.rex", "parse arg a; return a || '|' || length(a) || '|ü😀'", text));
        assertEquals("9", run("text.rex", "return length('" + text + "')"));
        rexx.getBeans().register("text", text);
        assertEquals(text + "|9", run("text.rex", "t = BSF('lookupBean', 'text'); return t || '|' || length(t)"));
    }

    @Test
    void scriptCallsBackIntoItsPeer() throws BSFException {
        assertEquals("results", run("peer.rex", "return BSF('lookupBean', 'who')"));
        assertEquals("7", run("peer.rex", "return BSF('invokeStatic', 'java.lang.Math', 'max', 3, 7)"));
    }

    @Test
    void scriptOnAFreshJavaThreadCanCallBsf() throws Exception {
        AtomicReference<Object> outcome = new AtomicReference<>();
        Thread thread = new Thread(() -> {
            try {
                outcome.set(rexx.jniRexxStart("thread.rex", "return BSF('lookupBean', 'who')", null));
            } catch (Throwable t) {
                outcome.set(t);
            }
        });
        thread.start();
        thread.join();
        assertEquals("results", outcome.get());
    }

    @Test
    void nullScriptIsRefusedWithAClearMessage() {
        NullPointerException e = assertThrows(NullPointerException.class,
                () -> rexx.jniRexxStart("null.rex", null, null));
        assertEquals("jniRexxStart(): the script is null", e.getMessage());
    }
}
