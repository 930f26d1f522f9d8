package org.telvix.bsf.engines.rexx;

import java.time.Duration;
import java.util.concurrent.Callable;
import java.util.concurrent.ConcurrentLinkedDeque;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.Future;
import java.util.concurrent.FutureTask;
import java.util.concurrent.ScheduledExecutorService;
import java.util.concurrent.ScheduledFuture;
import java.util.concurrent.ScheduledThreadPoolExecutor;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.TimeoutException;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.concurrent.locks.LockSupport;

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
 * <p>A Rexx routine behind a Java interface runs on its caller's thread too,
 * unless that thread is nearly out of stack ({@link #stackIsLow}): a Rexx
 * program that started Java itself runs on the process's main thread, whose
 * stack is a few megabytes, and a recursion through callbacks would soon
 * spend it. Such a call moves to a runner thread ({@link #onLargeStack}),
 * where the recursion goes on, as deep as on any runner.
 *
 * <p>While it waits, the calling thread stays interruptible: an interrupt
 * ({@code Thread.interrupt()}, {@code Future.cancel(true)}) halts the
 * script, and so does the end of a timeout. The waiting thread keeps its
 * interrupt status.
 */
final class RexxThreads {

    /** The stack of the threads that run scripts: reserved, not committed, up front. */
    static final long STACK_SIZE = 256L * 1024 * 1024;

    /**
     * Below this much stack a Rexx routine's call moves to a runner. One
     * level of a recursion through a callback (Java's frames, the native
     * library's, the interpreter's) takes some 10 KB, and Java refuses to
     * call in when less than about 100 KB are left; the room is measured
     * once per level. It stays well below the 1 MB of Java's own threads,
     * whose callbacks stay where they are unless they recurse.
     */
    static final long LOW_STACK_ROOM = 256L * 1024;

    private static final long IDLE_NANOS = TimeUnit.SECONDS.toNanos(30);

    /**
     * How long an idle runner looks for its next script, and a caller for
     * its script's result, before either sleeps. Waking a sleeping thread
     * costs far more than a short script takes, the more so in a virtual
     * machine, where a processor that sleeps is given back to the host; a
     * caller that runs scripts one after another then finds its runner
     * still looking. A caller does not look when the runner's last script
     * took longer than that: its result is unlikely to come in time; nor
     * does a runner look long when its last script came later than that:
     * its callers come less often. With one processor the other
     * thread cannot run while one looks, so neither does.
     */
    private static final long LOOK_NANOS = Runtime.getRuntime().availableProcessors() > 1
            ? TimeUnit.MILLISECONDS.toNanos(1) : 0;

    /** For this long at first a look keeps its processor; then it lets other threads run between its checks. */
    private static final long BUSY_NANOS = TimeUnit.MICROSECONDS.toNanos(20);

    private static final Duration LONGEST_TIMEOUT = Duration.ofNanos(Long.MAX_VALUE);

    private static final AtomicInteger COUNT = new AtomicInteger();

    /** Idle runner threads, the one that ran a script last first: it is the one still looking. */
    private static final ConcurrentLinkedDeque<Runner> IDLE = new ConcurrentLinkedDeque<>();

    /** The runner of the calling thread, on runner threads. */
    private static final ThreadLocal<Runner> SELF = new ThreadLocal<>();

    /** Set on a runner thread once a script failed on it. */
    private static final ThreadLocal<Boolean> TAINTED = ThreadLocal.withInitial(() -> false);

    private static final ScheduledExecutorService TIMER = timer();

    private RexxThreads() {
    }

    /**
     * A runner thread and the slot in which a caller hands it a script. A
     * caller that takes a runner out of IDLE claims it by moving it from
     * WAITING to BUSY, so that a runner that gives up waiting (WAITING to
     * RETIRED) never has a script handed to it.
     */
    private static final class Runner {
        static final int BUSY = 0;
        static final int WAITING = 1;
        static final int RETIRED = 2;

        final AtomicInteger state = new AtomicInteger(BUSY);
        volatile Runnable task;
        /** Set before the thread starts; read by callers that took the runner from IDLE. */
        Thread thread;
        /** Whether the script just run left the thread fit for another; only the runner's thread uses it. */
        boolean offered;
        /** How long the runner's last script took; read by the caller that takes it next. */
        long lastRunNanos;
        /** Whether the runner's last script came later than a look lasts; only the runner's thread uses it. */
        boolean cameLate;

        /**
         * Offers the thread for the next script, before its caller can see
         * the result of this one. Regina reports the line of a thread's last
         * failure for every later syntax error on that thread, so a thread
         * that saw a failure, its own script's or a nested one's, is not
         * offered; nor is one that has been interrupted.
         */
        void offer(long runNanos) {
            if (TAINTED.get() || Thread.currentThread().isInterrupted()) {
                return;
            }
            offered = true;
            // Published to the next caller by its claim of the state below.
            lastRunNanos = runNanos;
            state.set(WAITING);
            IDLE.offerFirst(this);
        }

        /** The next script handed to this runner; null when it ends. */
        Runnable next() {
            if (!offered) {
                return null;
            }
            offered = false;
            long look = cameLate ? Math.min(BUSY_NANOS, LOOK_NANOS) : LOOK_NANOS;
            long start = System.nanoTime();
            while (true) {
                Runnable next = task;
                long waited = System.nanoTime() - start;
                if (next != null) {
                    task = null;
                    cameLate = waited >= LOOK_NANOS;
                    return next;
                }
                if (waited < look) {
                    pause(waited);
                } else if (state.get() != WAITING) {
                    // Taken: the caller hands the script over and unparks.
                    LockSupport.park(this);
                } else if (waited >= IDLE_NANOS || Thread.interrupted()) {
                    if (state.compareAndSet(WAITING, RETIRED)) {
                        IDLE.remove(this);
                        return null;
                    }
                } else {
                    LockSupport.parkNanos(this, IDLE_NANOS - waited);
                }
            }
        }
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
     * while it waits, until it has been idle for a while or is no longer
     * offered (see {@link Runner#offer}).
     */
    private static void serve(Runner runner, Runnable first) {
        SELF.set(runner);
        for (Runnable task = first; task != null; task = runner.next()) {
            task.run();
        }
    }

    /** One pause of a look that has lasted {@code waited} nanoseconds. */
    private static void pause(long waited) {
        if (waited < BUSY_NANOS) {
            Thread.onSpinWait();
        } else {
            Thread.yield();
        }
    }

    /**
     * Gives {@code task} to an idle runner thread; returns how long that
     * runner's last script took, or -1 when there is no idle runner.
     */
    private static long handOff(Runnable task) {
        for (Runner runner; (runner = IDLE.pollFirst()) != null;) {
            if (runner.state.compareAndSet(Runner.WAITING, Runner.BUSY)) {
                // Read before the hand-over, after which the runner writes it again.
                long lastRunNanos = runner.lastRunNanos;
                runner.task = task;
                LockSupport.unpark(runner.thread);
                return lastRunNanos;
            }
        }
        return -1;
    }

    private static ScheduledExecutorService timer() {
        ScheduledThreadPoolExecutor timer = new ScheduledThreadPoolExecutor(1, task -> {
            // It lives as long as the process: no caller's loader or
            // inheritable thread-locals stay with it.
            Thread thread = new Thread(null, task, "Rexx script timeouts", 0, false);
            thread.setContextClassLoader(null);
            thread.setDaemon(true);
            return thread;
        });
        timer.setRemoveOnCancelPolicy(true);
        return timer;
    }

    /** Runs {@code task} on the scripts' timer thread after {@code nanos} nanoseconds. */
    static ScheduledFuture<?> schedule(Runnable task, long nanos) {
        return TIMER.schedule(task, nanos, TimeUnit.NANOSECONDS);
    }

    /**
     * Whether a Rexx routine called on this thread should run on a runner
     * instead: the thread has less than {@link #LOW_STACK_ROOM} of stack
     * left and is no runner itself (a runner's stack is as large as any
     * other's, so a recursion ends there, with a StackOverflowError).
     * Without the native library the stack cannot be measured, and the
     * answer is no.
     */
    static boolean stackIsLow() {
        if (SELF.get() != null) {
            return false;
        }
        long room;
        try {
            room = RexxRun.stackRoom();
        } catch (UnsatisfiedLinkError e) {
            return false;
        }
        return room >= 0 && room < LOW_STACK_ROOM;
    }

    /**
     * Runs {@code task} on a runner thread, under the caller's context class
     * loader, and returns its result while the calling thread waits. What
     * the task throws is thrown here. The wait is not interruptible: the
     * task ends on its own, and the thread keeps its interrupt status.
     */
    static <T> T onLargeStack(Callable<T> task) throws Exception {
        FutureTask<T> future = new FutureTask<>(onRunner(task, Thread.currentThread().getContextClassLoader()));
        startOnRunner(future);
        boolean interrupted = false;
        try {
            while (true) {
                try {
                    return future.get();
                } catch (InterruptedException e) {
                    interrupted = true;
                } catch (ExecutionException e) {
                    Throwable cause = e.getCause();
                    if (cause instanceof Exception) {
                        throw (Exception) cause;
                    }
                    if (cause instanceof Error) {
                        throw (Error) cause;
                    }
                    throw e;
                }
            }
        } finally {
            if (interrupted) {
                Thread.currentThread().interrupt();
            }
        }
    }

    /**
     * Runs {@code run} as described above and returns its result.
     *
     * @param timeout halt the script after this long; null or zero for never
     */
    static String execute(RexxRun run, Duration timeout) throws RexxRun.Failure, BSFException {
        long timeoutNanos = nanos(timeout);
        if (RexxRun.isRunningOnThisThread()) {
            return runHere(run, timeoutNanos);
        }
        FutureTask<String> future = new FutureTask<>(onRunner(run::run, Thread.currentThread().getContextClassLoader()));
        long lastRunNanos = startOnRunner(future);
        boolean interrupted = haltIfInterrupted(run);
        try {
            long start = System.nanoTime();
            lookForResult(future, start, lookNanos(lastRunNanos, timeoutNanos));
            return awaitResult(run, future, start, timeoutNanos);
        } catch (ExecutionException e) {
            if (e.getCause() instanceof RexxRun.Failure) {
                RexxStackTraces.onCallersThread(e.getCause().getCause());
            }
            throwAsRun(e.getCause());
            throw new IllegalStateException(e.getCause());
        } finally {
            if (interrupted) {
                Thread.currentThread().interrupt();
            }
        }
    }

    /**
     * The timeout in nanoseconds, 0 for none. One too long to count in
     * nanoseconds (some 292 years) is taken as the longest that can be
     * counted; the deadlines reckon with the overflow of the sum.
     */
    private static long nanos(Duration timeout) {
        if (timeout == null || timeout.isZero() || timeout.isNegative()) {
            return 0;
        }
        return timeout.compareTo(LONGEST_TIMEOUT) >= 0 ? Long.MAX_VALUE : timeout.toNanos();
    }

    /**
     * Runs a script started from inside another on the calling thread, with
     * an alarm that halts it after {@code timeoutNanos} (0: none).
     */
    private static String runHere(RexxRun run, long timeoutNanos) throws RexxRun.Failure, BSFException {
        ScheduledFuture<?> alarm = timeoutNanos > 0
                ? TIMER.schedule(run::halt, timeoutNanos, TimeUnit.NANOSECONDS) : null;
        try {
            return run.run();
        } finally {
            if (alarm != null) {
                alarm.cancel(false);
            }
        }
    }

    /**
     * The task of a runner thread: {@code task} under the caller's context
     * class loader, after which the thread offers itself for the next script.
     */
    private static <T> Callable<T> onRunner(Callable<T> task, ClassLoader loader) {
        return () -> {
            long began = System.nanoTime();
            Thread.currentThread().setContextClassLoader(loader);
            try {
                return task.call();
            } finally {
                // An idle runner keeps no caller's loader alive.
                Thread.currentThread().setContextClassLoader(null);
                SELF.get().offer(System.nanoTime() - began);
            }
        };
    }

    /**
     * Gives {@code future} to an idle runner, or else to a new runner
     * thread; returns how long the idle runner's last script took, or -1
     * for a new one.
     */
    private static long startOnRunner(FutureTask<?> future) {
        long lastRunNanos = handOff(future);
        if (lastRunNanos < 0) {
            Runner runner = new Runner();
            // Serving many callers, it takes over none of the first one's
            // inheritable thread-locals.
            runner.thread = new Thread(null, () -> serve(runner, future), "Rexx script " + COUNT.incrementAndGet(),
                    STACK_SIZE, false);
            runner.thread.setDaemon(true);
            runner.thread.start();
        }
        return lastRunNanos;
    }

    /** Halts the script of a caller that came interrupted; returns whether it did, clearing the status. */
    private static boolean haltIfInterrupted(RexxRun run) {
        boolean interrupted = Thread.interrupted();
        if (interrupted) {
            run.halt();
        }
        return interrupted;
    }

    /**
     * How long a caller looks for its result before it sleeps: not at all
     * when the runner's last script took longer than a look, and never
     * longer than the timeout.
     */
    private static long lookNanos(long lastRunNanos, long timeoutNanos) {
        if (lastRunNanos > LOOK_NANOS) {
            return 0;
        }
        return timeoutNanos > 0 ? Math.min(LOOK_NANOS, timeoutNanos) : LOOK_NANOS;
    }

    /**
     * Looks for the result for up to {@code look} nanoseconds from
     * {@code start}: a short script's result comes sooner than this thread
     * could be woken for it. An interrupt ends the look at once.
     */
    private static void lookForResult(Future<?> future, long start, long look) {
        for (long waited; !future.isDone() && (waited = System.nanoTime() - start) < look
                && !Thread.currentThread().isInterrupted();) {
            pause(waited);
        }
    }

    /**
     * Waits for the result. An interrupt or the end of the timeout, counted
     * from {@code start}, halts the script, and the wait goes on for the
     * halted script's end; the thread keeps its interrupt status.
     */
    private static String awaitResult(RexxRun run, Future<String> future, long start, long timeoutNanos)
            throws ExecutionException {
        long deadline = start + timeoutNanos;
        boolean interrupted = false;
        try {
            while (true) {
                try {
                    if (timeoutNanos > 0 && !run.isHaltRequested()) {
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
        } finally {
            if (interrupted) {
                Thread.currentThread().interrupt();
            }
        }
    }

    /** Throws {@code cause} as the run itself would have, if the run could have thrown it. */
    private static void throwAsRun(Throwable cause) throws RexxRun.Failure, BSFException {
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
    }
}
