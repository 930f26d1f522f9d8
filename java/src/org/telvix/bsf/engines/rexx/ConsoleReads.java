package org.telvix.bsf.engines.rexx;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.Reader;
import java.io.UncheckedIOException;
import java.util.Map;
import java.util.WeakHashMap;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.Executor;

/**
 * The reads of a run's console reader, made so that a halt stops a script
 * that waits for input. A reader with a character ready is read on the
 * run's own thread. Otherwise the line is read on a reader thread while the
 * run's thread waits, so that a halt ({@link RexxRun#halt}, a timeout, an
 * interrupt of the run's thread) ends the wait: the script then finds the
 * end of input and is halted at its next clause. A line that the reader
 * thread gets after that is not lost: the next read of the same reader, by
 * this run or a later one, takes it first.
 */
final class ConsoleReads {

    /** Reads still under way, by reader; a reader that is gone takes its read along. */
    private static final Map<Reader, CompletableFuture<String>> PENDING = new WeakHashMap<>();

    /** Threads that live only as long as a read, inheriting no thread-locals. */
    private static final Executor READERS = task -> {
        Thread thread = new Thread(null, task, "Kelvane console reader", 0, false);
        thread.setDaemon(true);
        thread.start();
    };

    private ConsoleReads() {
    }

    /**
     * The next line of {@code in} for {@code run}, or null at the end of
     * input and when the run is halted while it waits.
     */
    static String readLine(Reader in, RexxRun run) throws IOException {
        CompletableFuture<String> read;
        synchronized (PENDING) {
            read = PENDING.remove(in);
        }
        if (read == null) {
            if (in.ready()) {
                return readLineNow(in);
            }
            read = CompletableFuture.supplyAsync(() -> {
                try {
                    return readLineNow(in);
                } catch (IOException e) {
                    throw new UncheckedIOException(e);
                }
            }, READERS);
        }
        read.whenComplete((line, failure) -> run.wake());
        try {
            if (!run.awaitOrHalt(read)) {
                synchronized (PENDING) {
                    PENDING.put(in, read);
                }
                return null;
            }
            return read.get();
        } catch (InterruptedException e) {
            throw new IllegalStateException(e);  // awaitOrHalt takes interrupts itself
        } catch (ExecutionException e) {
            Throwable cause = e.getCause();
            if (cause instanceof UncheckedIOException) {
                throw ((UncheckedIOException) cause).getCause();
            }
            if (cause instanceof RuntimeException) {
                throw (RuntimeException) cause;
            }
            throw (Error) cause;
        }
    }

    /**
     * The next line of {@code in} without its line end ("\n", or "\r\n"
     * from a reader other than a {@link BufferedReader}), or null at its
     * end; reads nothing beyond the line's end.
     */
    static String readLineNow(Reader in) throws IOException {
        if (in instanceof BufferedReader) {
            return ((BufferedReader) in).readLine();
        }
        StringBuilder line = new StringBuilder();
        for (int c; (c = in.read()) >= 0;) {
            if (c == '\n') {
                int last = line.length() - 1;
                return last >= 0 && line.charAt(last) == '\r' ? line.substring(0, last) : line.toString();
            }
            line.append((char) c);
        }
        return line.length() > 0 ? line.toString() : null;
    }
}
