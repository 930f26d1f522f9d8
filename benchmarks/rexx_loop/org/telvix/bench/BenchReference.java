package org.telvix.bench;

import java.util.concurrent.Callable;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;

import org.telvix.bsf.engines.rexx.RexxAndJava;

/** The native references of the Rexx-loop driver, in kelvane_bench_reference. */
final class BenchReference {

    /**
     * The thread that times Regina as it comes: Kelvane never runs a script
     * on it, so its interpreter is the one Regina makes, untouched by what
     * Kelvane does to the interpreters it runs scripts in.
     */
    private static final ExecutorService UNTOUCHED = Executors.newSingleThreadExecutor(task -> {
        Thread thread = new Thread(task, "Regina as it comes");
        thread.setDaemon(true);
        return thread;
    });

    private BenchReference() {
    }

    /** Runs {@code loop}, one of the loops below, on the thread Kelvane never touches; its answer. */
    static long untouched(Callable<Long> loop) {
        try {
            return UNTOUCHED.submit(loop).get();
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new IllegalStateException(e);
        } catch (ExecutionException e) {
            throw new IllegalStateException(e.getCause());
        }
    }

    /**
     * Makes {@code trivialPeer} the object that the Rexx functions RefCall and
     * RefUpcall call, and registers RefNop, RefCall and RefUpcall for the
     * calling thread.
     */
    static native void install(RexxAndJava trivialPeer);

    /**
     * Runs {@code source} {@code count} times through a bare RexxStart.
     *
     * @return the nanoseconds that took, or -1 when a run failed
     */
    static native long rexxStartLoop(String source, int count);

    /**
     * Runs {@code source} {@code count} times through a bare RexxStart of its
     * tokenised image, which one run makes first.
     *
     * @return the nanoseconds the runs of the image took, or -1 when a run failed
     */
    static native long rexxStartImageLoop(String source, int count);
}
