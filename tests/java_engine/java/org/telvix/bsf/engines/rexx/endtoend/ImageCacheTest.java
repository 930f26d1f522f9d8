package org.telvix.bsf.engines.rexx.endtoend;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.StringWriter;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import javax.script.Compilable;
import javax.script.CompiledScript;
import javax.script.ScriptEngine;
import javax.script.ScriptEngineManager;
import javax.script.ScriptException;
import javax.script.SimpleScriptContext;

import org.apache.bsf.BSFException;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.telvix.bsf.engines.rexx.Java4Rexx;
import org.telvix.bsf.engines.rexx.RexxAndJava;
import org.telvix.bsf.engines.rexx.RexxRun;

/**
 * A source that ran before runs again from the tokenised image that the
 * library kept of it. Every run must behave as the first, which parsed the
 * source, and a changed source must never get the image of another.
 */
class ImageCacheTest {

    /** Shows its name, its source lines, its arguments and a trace, then fails on line 5. */
    private static final String SHOWS_ITS_SOURCE = "parse source s; say s\n"
            + "say sourceline() '|' sourceline(2)\n"
            + "parse arg a; say a\n"
            + "trace r; x = 1 + 2\n"
            + "trace o; y = 'a' + 1\n"
            + "return 5";

    private static RexxAndJava rexx;
    private static ScriptEngine engine;

    @BeforeAll
    static void loadLibrary() {
        Java4Rexx.loadLibrary();
        rexx = NestedRuns.peer("images", new RexxAndJava());
        engine = new ScriptEngineManager().getEngineByName("rexx");
    }

    /** Runs one script in a fresh context: its output, error output, failure text and line. */
    private interface Script {
        Object eval(SimpleScriptContext context) throws ScriptException;
    }

    private static String[] consoleOfOneRun(String name, String source) {
        return consoleOfOneRun(name, context -> engine.eval(source, context));
    }

    private static String[] consoleOfOneRun(String name, Script script) {
        StringWriter out = new StringWriter();
        StringWriter err = new StringWriter();
        SimpleScriptContext context = new SimpleScriptContext();
        context.setWriter(out);
        context.setErrorWriter(err);
        context.setAttribute(ScriptEngine.FILENAME, name, SimpleScriptContext.ENGINE_SCOPE);
        context.setAttribute(ScriptEngine.ARGV, new String[] {"first words"}, SimpleScriptContext.ENGINE_SCOPE);
        ScriptException e = assertThrows(ScriptException.class, () -> script.eval(context));
        return new String[] {out.toString(), err.toString(), e.getMessage(), Integer.toString(e.getLineNumber())};
    }

    @Test
    void aRerunShowsTheSameSourceTraceAndError() {
        String[] first = consoleOfOneRun("shows.rex", SHOWS_ITS_SOURCE);
        assertTrue(first[0].contains("FUNCTION shows.rex"), first[0]);
        assertTrue(first[0].contains("6 | say sourceline() '|' sourceline(2)"), first[0]);
        assertTrue(first[0].contains("first words"), first[0]);
        assertTrue(first[1].contains("*-* x = 1 + 2"), first[1]);
        assertTrue(first[2].contains("Rexx error 41 in \"shows.rex\", line 5"), first[2]);
        assertEquals("5", first[3]);
        for (int run = 0; run < 3; ++run) {
            String[] again = consoleOfOneRun("shows.rex", SHOWS_ITS_SOURCE);
            for (int i = 0; i < first.length; ++i) {
                assertEquals(first[i], again[i], "rerun " + run + ", part " + i);
            }
        }
        // The program name is the run's own, not that of the run that parsed.
        assertTrue(consoleOfOneRun("other.rex", SHOWS_ITS_SOURCE)[0].contains("FUNCTION other.rex"));
    }

    @Test
    void aCompiledScriptShowsItsSourceAsARunDoes() throws Exception {
        String[] run = consoleOfOneRun("shows.rex", SHOWS_ITS_SOURCE);
        // A compiled script keeps the name it was compiled under.
        engine.put(ScriptEngine.FILENAME, "shows.rex");
        CompiledScript compiled;
        try {
            compiled = ((Compilable) engine).compile(SHOWS_ITS_SOURCE);
        } finally {
            engine.getBindings(SimpleScriptContext.ENGINE_SCOPE).remove(ScriptEngine.FILENAME);
        }
        for (int again = 0; again < 3; ++again) {
            if (again == 2) {
                // Pushed out of the library's cache, it runs the image it keeps.
                for (int other = 0; other < 100; ++other) {
                    rexx.jniRexxStart("other.rex", "return " + other, null);
                }
            }
            String[] rerun = consoleOfOneRun("shows.rex", compiled::eval);
            for (int i = 0; i < run.length; ++i) {
                assertEquals(run[i], rerun[i], "compiled run " + again + ", part " + i);
            }
        }
    }

    @Test
    void rerunsThroughJniRexxStartFailWithTheTextsOfTheirFirstRuns() {
        // Two scripts that fail on different lines, alternately on one thread.
        String other = "say 'two'\nsignal nowhere";
        List<String> first = List.of(failureOf(SHOWS_ITS_SOURCE), failureOf(other));
        assertTrue(first.get(0).contains("Error 41 running \"shows.rex\", line 5"), first.get(0));
        assertTrue(first.get(1).contains("Error 16 running \"shows.rex\", line 2"), first.get(1));
        for (int run = 0; run < 3; ++run) {
            assertEquals(first, List.of(failureOf(SHOWS_ITS_SOURCE), failureOf(other)), "rerun " + run);
        }
    }

    private static String failureOf(String source) {
        return assertThrows(BSFException.class,
                () -> rexx.jniRexxStart("shows.rex", source, new String[] {"w"})).getMessage();
    }

    @Test
    void aChangedSourceNeverRunsTheImageOfAnother() throws BSFException {
        // Same length and a changed last byte, a changed first byte, a longer
        // source with the same start, and the first again.
        String[][] cases = {
            {"return 'ab'", "ab"}, {"return 'ac'", "ac"}, {"RETURN 'ab'", "ab"}, {"return 'ab' || 'x'", "abx"},
            {"return 1", "1"}, {"return 2", "2"}, {"return 1 ", "1"}, {"return 1\n", "1"},
        };
        for (int round = 0; round < 3; ++round) {
            for (String[] c : cases) {
                assertEquals(c[1], rexx.jniRexxStart("changed.rex", c[0], null), c[0]);
            }
        }
    }

    @Test
    void moreSourcesThanTheCacheHoldsEachGiveTheirOwnResult() throws BSFException {
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < 150; ++i) {
                assertEquals(Integer.toString(i * 3), rexx.jniRexxStart("many.rex", "return " + i + " * 3", null));
            }
        }
    }

    @Test
    void parseErrorsAreReportedWithTheirLineEveryTime() {
        for (int run = 0; run < 3; ++run) {
            ScriptException e = assertThrows(ScriptException.class,
                    () -> engine.eval("say 'fine'\nsay 'never closed\nsay 2"));
            assertEquals(2, e.getLineNumber(), e.getMessage());
            assertTrue(e.getMessage().contains("Unmatched \"/*\" or quote"), e.getMessage());
        }
    }

    @Test
    void compilingASourceThatRanBeforeStillGivesItsImage() throws Exception {
        String source = "say 'not at compile time'; return arg(1, 'E') + 40";
        engine.eval(source, quietContext());
        for (int i = 0; i < 2; ++i) {
            byte[] image = new RexxRun(rexx, "compiled.rex", source).compile();
            assertNotNull(image, "compile " + i);
            assertEquals("40", RexxRun.ofImage(rexx, "compiled.rex", image).console(null, null, null).run());
            CompiledScript compiled = ((Compilable) engine).compile(source);
            assertEquals("40", compiled.eval(quietContext()));
        }
    }

    @Test
    void bytesThatAreNoImageAreRefusedInsteadOfRunningAsAnEmptyProgram() throws Exception {
        byte[] image = new RexxRun(rexx, "compiled.rex", "return 40").compile();
        byte[][] notImages = {
            new byte[0],
            "return 40".getBytes(StandardCharsets.US_ASCII),
            Arrays.copyOf(image, image.length - 1),
            Arrays.copyOfRange(image, 1, image.length),
            Arrays.copyOf(image, 64),
        };
        for (byte[] bytes : notImages) {
            IllegalArgumentException e = assertThrows(IllegalArgumentException.class,
                    () -> RexxRun.ofImage(rexx, "junk.rex", bytes), bytes.length + " bytes");
            assertTrue(e.getMessage().startsWith("not a tokenised Rexx image"), e.getMessage());
        }
        assertEquals("40", RexxRun.ofImage(rexx, "compiled.rex", image).console(null, null, null).run());
    }

    @Test
    void threadsShareTheImagesOfTheirSources() throws Exception {
        ExecutorService pool = Executors.newFixedThreadPool(4);
        try {
            List<Future<String>> results = new ArrayList<>();
            for (int t = 0; t < 4; ++t) {
                results.add(pool.submit(() -> {
                    RexxAndJava peer = new RexxAndJava();
                    StringBuilder seen = new StringBuilder();
                    for (int i = 0; i < 100; ++i) {
                        String got = peer.jniRexxStart("shared.rex", "parse arg n; return n * 2 + " + (i % 3),
                                new String[] {Integer.toString(i)});
                        if (!Integer.toString(i * 2 + i % 3).equals(got)) {
                            seen.append(i).append(" gave ").append(got).append("; ");
                        }
                    }
                    return seen.toString();
                }));
            }
            for (Future<String> result : results) {
                assertNotNull(result.get());
                assertEquals("", result.get());
            }
        } finally {
            pool.shutdownNow();
        }
    }

    private static SimpleScriptContext quietContext() {
        SimpleScriptContext context = new SimpleScriptContext();
        context.setWriter(new StringWriter());
        context.setErrorWriter(new StringWriter());
        return context;
    }
}
