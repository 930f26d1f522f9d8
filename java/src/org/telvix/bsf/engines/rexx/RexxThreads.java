package org.telvix.bsf.engines.rexx;

import java.time.Duration;
import java.util.concurrent.Callable;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.FutureTask;
import java.util.concurrent.ScheduledExecutorService;
import java.util.concurrent.ScheduledFuture;
import java.util.concurrent.ScheduledThreadPoolExecutor;
import java.util.concurrent.SynchronousQueue;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.TimeoutException;
import java.util.concurrent.atomic.AtomicInteger;

import org.apache.bsf.BSFException;

/**
 * Where the engines run a script, and how they stop it.
 *
 * <p>Regina has no guard against running out of C stack: a deep Rexx
 * recursion on a thread with Java's default stack of 1 MB ends the whole
 * process. So a script that is not started from inside another script runs
 * on a thread of its own with a stack of {@link #STACK_SIZE} bytes, while the
 * calling thread waits for it; a Rexx call level takes well under 1 KB of it,
 * which allows a few hundred thousand levels. A script started from inside
 * another (a {@code BSF} call that runs Rexx again) runs on its caller's
 * thread, as it must, within the stack the outer script has left.
 *
 * <p>While it waits, the calling thread stays interruptible: an interrupt
 * ({@code Thread.interrupt()}, {@code Future.cancel(true)}) halts the
 * script, and so does the end of a timeout. The waiting thread keeps its
 * interrupt status.
 */
final class RexxThreads {

    /** The stack of the threads that run scripts: reserved, not committed, up front. */
    static final long STACK_SIZE = 256L * 1024 * 1024;

    private static final long IDLE_SECONDS = 30;

    private static final AtomicInteger COUNT = new AtomicInteger();

    /** Idle runner threads wait here for their next script. */
    private static final SynchronousQueue<Runnable> HAND_OFF = new SynchronousQueue<>();

    /** Runner threads that will wait for another script, and those running one. */
    private static final AtomicInteger LIVE = new AtomicInteger();
    private static final AtomicInteger BUSY = new AtomicInteger();
    private static final long HAND_OFF_MILLIS = 5;

    /** Set on a runner thread once a script failed on it. */
    private static final ThreadLocal<Boolean> TAINTED = ThreadLocal.withInitial(() -> false);

    private static final ScheduledExecutorService TIMER = timer();

    private RexxThreads() {
    }

    /**
     * Called by every run that fails: a runner thread that saw a failure,
     * its own script's or a nested one's, takes no further scripts.
     */
    static void noteFailure() {
        TAINTED.set(true);
    }

    /**
     * The loop of a runner thread: its first script, then those handed to it
     * while it waits, until it has been idle for a while or a script failed
     * on it. Regina reports the line of a thread's last failure for every
     * later syntax error on that thread, so a thread that saw a failure
     * runs no more scripts.
     */
    private static void serve(Runnable first) {
        Runnable task = first;
        while (task != null) {
            BUSY.incrementAndGet();
            task.run();
            if (TAINTED.get()) {
                return;
            }
            try {
                task = HAND_OFF.poll(IDLE_SECONDS, TimeUnit.SECONDS);
            } catch (InterruptedException e) {
                task = null;
            }
        }
        LIVE.decrementAndGet();
    }

    /**
     * Gives {@code task} to a runner thread that waits or is about to wait
     * for one; false when there is none.
     */
    private static boolean handOff(Runnable task) {
        if (LIVE.get() - BUSY.get() <= 0) {
            return false;
        }
        try {
            return HAND_OFF.offer(task, HAND_OFF_MILLIS, TimeUnit.MILLISECONDS);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            return false;
        }
    }

    private static ScheduledExecutorService timer() {
        ScheduledThreadPoolExecutor timer = new ScheduledThreadPoolExecutor(1, task -> {
            Thread thread = new Thread(task, "Rexx script timeouts");
            // It lives as long as the process: no caller's loader stays with it.
            thread.setContextClassLoader(null);
            thread.setDaemon(true);
            return thread;
        });
        timer.setRemoveOnCancelPolicy(true);
        return timer;
    }

    /**
     * Runs {@code run} as described above and returns its result.
     *
     * @param timeout halt the script after this long; null or zero for never
     */
    static String execute(RexxRun run, Duration timeout) throws RexxRun.Failure, BSFException {
        boolean timed = timeout != null && !timeout.isZero() && !timeout.isNegative();
        if (RexxRun.isRunningOnThisThread()) {
            ScheduledFuture<?> alarm = timed ? TIMER.schedule(run::halt, timeout.toNanos(), TimeUnit.NANOSECONDS)
                    : null;
            try {
                return run.run();
            } finally {
                if (alarm != null) {
                    alarm.cancel(false);
                }
            }
        }
        ClassLoader loader = Thread.currentThread().getContextClassLoader();
        Callable<String> task = () -> {
            Thread.currentThread().setContextClassLoader(loader);
            try {
                return run.run();
            } finally {
                // An idle runner keeps no caller's loader alive.
                Thread.currentThread().setContextClassLoader(null);
                // Before the caller can see the result: the thread is about
                // to wait for its next script, unless it ends now.
                if (TAINTED.get()) {
                    LIVE.decrementAndGet();
                }
                BUSY.decrementAndGet();
            }
        };
        FutureTask<String> future = new FutureTask<>(task);
        if (!handOff(future)) {
            LIVE.incrementAndGet();
            // Serving many callers, it takes over none of the first one's
            // inheritable thread-locals.
            Thread runner = new Thread(null, () -> serve(future), "Rexx script " + COUNT.incrementAndGet(),
                    STACK_SIZE, false);
            runner.setDaemon(true);
            runner.start();
        }
        boolean interrupted = Thread.interrupted();
        if (interrupted) {
            run.halt();
        }
        long deadline = timed ? System.nanoTime() + timeout.toNanos() : 0;
        try {
            while (true) {
                try {
                    if (timed && !run.isHaltRequested()) {
                        return future.get(Math.max(0, deadline - System.nanoTime()), TimeUnit.NANOSECONDS);
                    }
                    return future.get();
                } catch (InterruptedException e) {
                    interrupted = true;
                    run.halt();
                } catch (TimeoutException e) {
                    run.halt();
                }
            }
        } catch (ExecutionException e) {
            Throwable cause = e.getCause();
            if (cause instanceof RexxRun.Failure) {
                throw (RexxRun.Failure) cause;
            }
            if (cause instanceof BSFException) {
                throw (BSFException) cause;
            }
            if (cause instanceof RuntimeException) {
                throw (RuntimeException) cause;
            }
            if (cause instanceof Error) {
                throw (Error) cause;
            }
            throw new IllegalStateException(cause);
        } finally {
            if (interrupted) {
                Thread.currentThread().interrupt();
            }
        }
    }
}
