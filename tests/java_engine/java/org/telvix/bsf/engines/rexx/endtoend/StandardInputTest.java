package org.telvix.bsf.engines.rexx.endtoend;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.io.InterruptedIOException;
import java.io.OutputStream;
import java.io.Reader;
import java.io.StringReader;
import java.io.StringWriter;
import java.nio.charset.StandardCharsets;
import java.util.List;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;

import javax.script.ScriptEngine;
import javax.script.ScriptEngineManager;
import javax.script.ScriptException;
import javax.script.SimpleScriptContext;

import org.apache.bsf.BSFManager;
import org.junit.jupiter.api.Test;
import org.telvix.bsf.engines.rexx.RexxEngine;

/**
 * A javax.script run's default input stream is its context's reader, shared
 * with PULL, on the run's thread only; runs without a context, and every
 * other thread, read the process's standard input.
 */
class StandardInputTest {

    @Test
    void theStreamFunctionsReadTheContextsReader() throws ScriptException {
        record Case(String input, String source, String result) { }
        for (Case c : List.of(
                new Case("r1\nr2\nr3\nr4\n", "return linein() '|' linein('') '|' linein('<stdin>') '|' linein('stdin')",
                        "r1 | r2 | r3 | r4"),
                new Case("r1\nr2\nr3\n", "parse linein a; parse external b; parse pull c; return a '|' b '|' c",
                        "r1 | r2 | r3"),
                new Case("r1\nr2\nr3\n", "pull a; b = linein(); parse pull c; return a '|' b '|' c", "R1 | r2 | r3"),
                new Case("r1\nr2\n", "a = charin(); b = charin(, , 2); c = linein(); return a '|' c2x(b) '|' c",
                        "r | 310A | r2"),
                new Case("half a line\nnext\n", "a = charin(, , 4); parse pull b; return a '|' b '|' linein()",
                        "half |  a line | next"),
                new Case("dos\r\nline\r\n", "return linein() '|' linein()", "dos | line"),
                new Case("only\n", "a = linein(); b = lines(); c = linein(); return a '|' b '|' c '|' lines() chars()",
                        "only | 1 |  | 0 0"),
                new Case("", "a = linein(); parse pull b; return '[' || a || b || ']' lines()", "[] 0"))) {
            assertEquals(c.result, engine().eval(c.source, context(new StringReader(c.input))), c.source);
        }
    }

    @Test
    void aLaterRunGoesOnWhereTheFirstStopped() throws ScriptException {
        ScriptEngine engine = engine();
        SimpleScriptContext context = context(new StringReader("one\ntwo\nthree\n"));
        assertEquals("one", engine.eval("return linein()", context));
        assertEquals("two", engine.eval("parse pull line; return line", context));
        assertEquals("three", engine.eval("return linein()", context));
    }

    @Test
    void eachThreadReadsItsOwnRunsReader() throws Exception {
        Gate gate = new Gate("first thread\n");
        CompletableFuture<Object> waiting = CompletableFuture.supplyAsync(() -> eval("return linein()", gate));
        // Bounded only so that a script reading elsewhere fails the test instead of hanging it.
        assertTrue(gate.reading.await(1, TimeUnit.MINUTES), "the script reads its context's reader");
        assertEquals("second thread", eval("return linein()", new StringReader("second thread\n")));
        gate.open.countDown();
        assertEquals("first thread", waiting.get());
    }

    /**
     * In a process of its own with known standard input: a run without a
     * context reads fd 0 while another thread's script waits in
     * {@code linein()} on its reader, and a run nested in a context's run
     * reads fd 0 between two lines of the outer run's reader.
     */
    @Test
    void runsWithoutAContextReadStandardInput() throws Exception {
        String java = ProcessHandle.current().info().command().orElse("java");
        Process process = new ProcessBuilder(java, "-Xcheck:jni",
                "-Djava.library.path=" + System.getProperty("java.library.path"),
                "-cp", System.getProperty("java.class.path"), Child.class.getName()).start();
        try (OutputStream stdin = process.getOutputStream()) {
            stdin.write("fd0 first\nfd0 second\n".getBytes(StandardCharsets.UTF_8));
        }
        String out = new String(process.getInputStream().readAllBytes(), StandardCharsets.UTF_8).strip();
        String err = new String(process.getErrorStream().readAllBytes(), StandardCharsets.UTF_8);
        assertEquals(0, process.waitFor(), err);
        assertEquals("waiting=first thread plain=fd0 first nested=r1 | fd0 second | r2", out, err);
        assertFalse(err.contains("WARNING in native method"), err);
    }

    /** The child process of {@link #runsWithoutAContextReadStandardInput}. */
    public static final class Child {
        private static BSFManager manager;

        public static void main(String[] args) throws Exception {
            RexxEngine.register();
            manager = new BSFManager();
            Gate gate = new Gate("first thread\n");
            CompletableFuture<Object> waiting = CompletableFuture.supplyAsync(() -> eval("return linein()", gate));
            if (!gate.reading.await(1, TimeUnit.MINUTES)) {
                System.out.println("the script does not read its context's reader");
                System.exit(1);
            }
            Object plain = manager.eval("rexx", "plain.rex", 0, 0, "return linein()");
            gate.open.countDown();
            Object nested = eval("x = linein(); y = BSF('invokeStatic', '" + Child.class.getName()
                    + "', 'nestedLinein'); z = linein(); return x '|' y '|' z", new StringReader("r1\nr2\n"));
            System.out.println("waiting=" + waiting.get() + " plain=" + plain + " nested=" + nested);
        }

        /** A BSF engine run nested in the calling script's BSF call. */
        public static String nestedLinein() throws Exception {
            return String.valueOf(manager.eval("rexx", "nested.rex", 0, 0, "return linein()"));
        }
    }

    /** A reader that tells when it is first read, then waits to be opened. */
    private static final class Gate extends Reader {
        final CountDownLatch reading = new CountDownLatch(1);
        final CountDownLatch open = new CountDownLatch(1);
        private final Reader text;

        Gate(String text) {
            this.text = new StringReader(text);
        }

        @Override
        public int read(char[] buffer, int offset, int length) throws IOException {
            reading.countDown();
            try {
                open.await();
            } catch (InterruptedException e) {
                throw new InterruptedIOException();
            }
            return text.read(buffer, offset, length);
        }

        @Override
        public void close() {
        }
    }

    private static ScriptEngine engine() {
        return new ScriptEngineManager().getEngineByName("rexx");
    }

    private static SimpleScriptContext context(Reader reader) {
        SimpleScriptContext context = new SimpleScriptContext();
        context.setReader(reader);
        context.setWriter(new StringWriter());
        context.setErrorWriter(new StringWriter());
        return context;
    }

    private static Object eval(String source, Reader reader) {
        try {
            return engine().eval(source, context(reader));
        } catch (ScriptException e) {
            return e;
        }
    }
}
