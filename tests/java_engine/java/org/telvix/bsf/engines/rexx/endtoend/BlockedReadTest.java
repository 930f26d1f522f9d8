package org.telvix.bsf.engines.rexx.endtoend;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.io.PipedReader;
import java.io.PipedWriter;
import java.io.StringWriter;
import java.time.Duration;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.atomic.AtomicReference;

import javax.script.ScriptContext;
import javax.script.ScriptEngine;
import javax.script.ScriptEngineManager;
import javax.script.ScriptException;
import javax.script.SimpleScriptContext;

import org.junit.jupiter.api.Test;
import org.telvix.bsf.engines.rexx.Java4Rexx;
import org.telvix.bsf.engines.rexx.RexxAndJava;
import org.telvix.bsf.engines.rexx.RexxRun;
import org.telvix.bsf.engines.rexx.RexxScriptEngine;

/**
 * A script that waits for a line of a reader that has none can be stopped:
 * by halt, by the engine's timeout and by an interrupt. Such a script once
 * waited for good, so a failure here is a hang, which ctest's time limit
 * turns into a failed test. A line that comes after the stop is read by the
 * next run.
 */
class BlockedReadTest {

    static {
        Java4Rexx.loadLibrary();
    }

    /** A pipe whose reader tells when it is first read. */
    private static final class Pipe {
        final PipedWriter writer = new PipedWriter();
        final CountDownLatch reading = new CountDownLatch(1);
        final PipedReader reader;

        Pipe() throws IOException {
            reader = new PipedReader(writer) {
                @Override
                public synchronized int read() throws IOException {
                    reading.countDown();
                    return super.read();
                }

                @Override
                public synchronized boolean ready() throws IOException {
                    reading.countDown();
                    return super.ready();
                }
            };
        }
    }

    private final RexxAndJava rexx = new RexxAndJava();

    /** A context of {@code engine} whose reader is the pipe's; what the script writes goes nowhere. */
    private static SimpleScriptContext reading(ScriptEngine engine, Pipe pipe) {
        SimpleScriptContext context = new SimpleScriptContext();
        context.setBindings(engine.createBindings(), ScriptContext.ENGINE_SCOPE);
        context.setReader(pipe.reader);
        context.setWriter(new StringWriter());
        context.setErrorWriter(new StringWriter());
        return context;
    }

    @Test
    void haltAndInterruptStopARunWaitingForALine() throws Exception {
        Pipe pipe = new Pipe();
        for (boolean interrupt : new boolean[] {false, true}) {
            RexxRun run = new RexxRun(rexx, "blocked.rex", "parse pull line; return 'read' line")
                    .console(null, null, pipe.reader);
            AtomicReference<Throwable> outcome = new AtomicReference<>();
            Thread runner = new Thread(() -> {
                try {
                    run.run();
                } catch (Throwable t) {
                    outcome.set(t);
                }
            });
            runner.start();
            pipe.reading.await();
            if (interrupt) {
                runner.interrupt();
            } else {
                run.halt();
            }
            runner.join();
            assertTrue(outcome.get() instanceof RexxRun.Failure && ((RexxRun.Failure) outcome.get()).isHalted(),
                    String.valueOf(outcome.get()));
        }
        pipe.writer.write("late line\n");
        pipe.writer.flush();
        assertEquals("read late line", new RexxRun(rexx, "blocked.rex", "parse pull line; return 'read' line")
                .console(null, null, pipe.reader).run(), "the line that came after the halts");
    }

    @Test
    void theEngineTimeoutStopsAScriptWaitingForALine() throws Exception {
        Pipe pipe = new Pipe();
        ScriptEngine engine = new ScriptEngineManager().getEngineByName("rexx");
        SimpleScriptContext context = reading(engine, pipe);
        context.setAttribute(RexxScriptEngine.TIMEOUT, Duration.ofMillis(300), ScriptContext.ENGINE_SCOPE);
        ScriptException e = assertThrows(ScriptException.class,
                () -> engine.eval("x = linein(); return 'read' x", context));
        assertTrue(e.getMessage().toLowerCase().contains("halt"), e.getMessage());
    }

    @Test
    void anInterruptStopsAScriptWaitingOnTheCallersThreadWhichStaysInterrupted() throws Exception {
        Pipe pipe = new Pipe();
        ScriptEngine engine = new ScriptEngineManager().getEngineByName("rexx");
        SimpleScriptContext context = reading(engine, pipe);
        AtomicReference<Object> outcome = new AtomicReference<>();
        AtomicReference<Boolean> stillInterrupted = new AtomicReference<>();
        // A script that cannot call itself: it runs on the caller's thread.
        Thread caller = new Thread(() -> {
            try {
                outcome.set(engine.eval("parse pull line; return 'read' line", context));
            } catch (ScriptException e) {
                outcome.set(e);
            }
            stillInterrupted.set(Thread.currentThread().isInterrupted());
        });
        caller.start();
        pipe.reading.await();
        caller.interrupt();
        caller.join();
        assertTrue(outcome.get() instanceof ScriptException
                && ((ScriptException) outcome.get()).getMessage().contains("was halted"), String.valueOf(outcome.get()));
        assertEquals(Boolean.TRUE, stillInterrupted.get(), "the caller keeps its interrupt status");
    }
}
