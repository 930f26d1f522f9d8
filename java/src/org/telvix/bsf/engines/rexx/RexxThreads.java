package org.telvix.bsf.engines.rexx;

import java.nio.channels.AsynchronousCloseException;
import java.nio.channels.spi.AbstractInterruptibleChannel;
import java.time.Duration;
import java.util.Set;
import java.util.concurrent.Callable;
import java.util.concurrent.ConcurrentHashMap;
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
 * process. A Rexx call level takes about 1 KB of stack. So a script runs on
 * the calling thread only when that cannot happen there: when the thread
 * has {@link #DEEP_ROOM} bytes of stack left, or the script cannot call
 * itself ({@link RexxRun#isShallow}: no labels, no INTERPRET, no routines
 * but built-in ones and the library's) and the thread has
 * {@link #SHALLOW_ROOM} left. Nor does a script run there while a Rexx
 * program that no {@code RexxRun} started runs on the thread (it would be
 * nested in that program), or once a script failed or may have ended by
 * EXIT on the thread (see {@link Runner#offer}). A run that only parses,
 * which ends halted before its first clause, always goes to a runner
 * thread: it would leave the caller's thread as a failure does. Any other
 * script runs on a thread of its own with a stack of {@link #STACK_SIZE}
 * bytes, of which the watch below lets 64 MB, some 55,000 levels, be used,
 * while the calling thread waits for it. A script started from inside
 * another (a {@code BSF} call that runs Rexx again) runs on its caller's
 * thread, within the stack the outer script has left: on a runner always,
 * elsewhere by the same rule about the stack, and on a thread of its own
 * otherwise.
 *
 * <p>A run that may call itself is watched: one whose calls nest so deep
 * that they spend the stack it may use (half of what it had when it began,
 * 64 MB at most) is halted, and its failure says so (see {@link #WATCHED}).
 *
 * <p>A Rexx routine behind a Java interface runs on its caller's thread too,
 * unless that thread is nearly out of stack ({@link #stackIsLow}): a Rexx
 * program that started Java itself runs on the process's main thread, whose
 * stack is a few megabytes, and a recursion through callbacks would soon
 * spend it. Such a call moves to a runner thread ({@link #onLargeStack}),
 * where the recursion goes on, as deep as on any runner.
 *
 * <p>While it waits or runs the script, the calling thread stays
 * interruptible: an interrupt ({@code Thread.interrupt()},
 * {@code Future.cancel(true)}) halts the script, and so does the end of a
 * timeout. The thread keeps its interrupt status.
 */
final class RexxThreads {

    /** The stack of the threads that run scripts: reserved, not committed, up front. */
    static final long STACK_SIZE = 256L * 1024 * 1024;

    /**
     * Stack left on a thread on which any script may run: the watch lets
     * half of it, some 28,000 Rexx call levels, be used.
     */
    static final long DEEP_ROOM = 64L * 1024 * 1024;

    /**
     * Stack left on a thread on which a script that cannot call itself may
     * run: for the interpreter, the library and the Java code of its
     * {@code BSF} calls, with the guard zones at the end of a Java thread's
     * stack.
     */
    static final long SHALLOW_ROOM = 512L * 1024;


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

    private static final AtomicInteger COUNT = new AtomicInteger();

    /** The runner of the calling thread, on runner threads. */
    private static final ThreadLocal<Runner> SELF = new ThreadLocal<>();

    /**
     * Set on a thread once a script failed on it or may have ended by EXIT;
     * unset, null, on the others. (No {@code withInitial} lambda: its
     * bootstrap would cost the first script of a fresh VM.)
     */
    private static final ThreadLocal<Boolean> TAINTED = new ThreadLocal<>();

    private RexxThreads() {
    }

    /**
     * The scripts' timer thread, made when a run first needs it (a timeout,
     * a watch, a budget): a script that runs on its caller without either
     * never waits for its making.
     */
    private static final class ScriptTimer {
        static final ScheduledExecutorService EXECUTOR = timer();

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

        /**
         * Idle runner threads, the one that ran a script last first: it is
         * the one still looking. Made with the first runner.
         */
        static final ConcurrentLinkedDeque<Runner> IDLE = new ConcurrentLinkedDeque<>();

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
         * failure, or of its last EXIT, for every later syntax error on that
         * thread, so a thread that saw either, its own script's or a nested
         * one's, is not offered; nor is one that has been interrupted.
         */
        void offer(long runNanos) {
            if (isTainted() || Thread.currentThread().isInterrupted()) {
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
     * Called by every run that fails or may have ended by EXIT: a runner
     * thread that saw one, its own script's or a nested one's, takes no
     * further scripts, and no script runs on such a calling thread.
     */
    static void noteStale() {
        TAINTED.set(Boolean.TRUE);
    }

    private static boolean isTainted() {
        return TAINTED.get() != null;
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
        for (Runner runner; (runner = Runner.IDLE.pollFirst()) != null;) {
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

    /** Runs {@code task} on the scripts' timer thread after {@code nanos} nanoseconds. */
    static ScheduledFuture<?> schedule(Runnable task, long nanos) {
        return ScriptTimer.EXECUTOR.schedule(task, nanos, TimeUnit.NANOSECONDS);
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
        if (run.isShallow()) {
            return place(run, timeout);
        }
        watch(run);
        try {
            return place(run, timeout);
        } finally {
            WATCHED.remove(run);
        }
    }

    /** How often the stacks of the watched runs are looked at. */
    static final long WATCH_MILLIS = 20;

    /**
     * The runs that may call themselves: each is halted when it has spent
     * the stack it may use (see {@link RexxRun#checkStack}), where Regina's
     * recursion would otherwise end the process. The stack of a deep
     * recursion grows by some 100 MB a second of the run's own time, and
     * the runs that may recurse begin with {@link #DEEP_ROOM} at least and
     * use half of it at most, so a look every {@link #WATCH_MILLIS} comes
     * long before the end even on a busy machine.
     */
    private static final Set<RexxRun> WATCHED = ConcurrentHashMap.newKeySet();

    /** Guards {@link #watch}. */
    private static final Object WATCH_LOCK = new Object();

    /** The timer's task that looks at the watched runs while there are any; null while none. */
    private static ScheduledFuture<?> watch;

    private static void watch(RexxRun run) {
        WATCHED.add(run);
        synchronized (WATCH_LOCK) {
            if (watch == null) {
                watch = ScriptTimer.EXECUTOR.scheduleWithFixedDelay(RexxThreads::lookAtStacks, WATCH_MILLIS,
                        WATCH_MILLIS, TimeUnit.MILLISECONDS);
            }
        }
    }

    /** The timer's look at the watched runs; it ends itself once none is left. */
    private static void lookAtStacks() {
        for (RexxRun run : WATCHED) {
            if (!run.checkStack()) {
                // No thread can be asked here: watching is of no use.
                WATCHED.remove(run);
            }
        }
        synchronized (WATCH_LOCK) {
            if (WATCHED.isEmpty() && watch != null) {
                watch.cancel(false);
                watch = null;
            }
        }
    }

    /** Runs {@code run} where it fits, as the class comment says. */
    private static String place(RexxRun run, Duration timeout) throws RexxRun.Failure, BSFException {
        long timeoutNanos = nanos(timeout);
        if (RexxRun.isRunningOnThisThread()) {
            // On a runner a nested run stays: a recursion through nested
            // runs ends there, where its stack is spent, and hops to no
            // other thread.
            if (SELF.get() != null || fitsHere(run)) {
                return runHere(run, timeoutNanos);
            }
        } else if (!run.isCompileOnly() && !isTainted() && !RexxRun.rexxRunsHere() && fitsHere(run)) {
            return runOnCaller(run, timeoutNanos);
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
        return timeout.compareTo(Duration.ofNanos(Long.MAX_VALUE)) >= 0 ? Long.MAX_VALUE : timeout.toNanos();
    }

    /** Whether the calling thread has the stack that {@code run} may need, as the class comment says. */
    private static boolean fitsHere(RexxRun run) {
        long room = RexxRun.stackRoom();
        return room >= DEEP_ROOM || room >= SHALLOW_ROOM && run.isShallow();
    }

    /**
     * Runs a script on the calling thread, which is in no run, as
     * {@link #runHere} does, halting it when the thread is interrupted. The
     * thread's interrupt status stays as it is.
     */
    private static String runOnCaller(RexxRun run, long timeoutNanos) throws RexxRun.Failure, BSFException {
        InterruptHalt halt = new InterruptHalt(run);
        halt.arm();
        try {
            return runHere(run, timeoutNanos);
        } finally {
            halt.disarm();
        }
    }

    /**
     * Halts a run on the interrupt of the thread that runs it. The thread's
     * interrupt calls {@link #implCloseChannel} on the interrupting thread
     * for as long as the hook is armed (the way an interruptible channel
     * learns of the interrupt of a thread blocked in it), and at once when
     * the thread is interrupted already. Java code of the script's
     * {@code BSF} calls that does channel I/O on the thread takes the hook
     * over for its operation: an interrupt then stops that operation, not
     * the script.
     */
    private static final class InterruptHalt extends AbstractInterruptibleChannel {
        private final RexxRun run;

        InterruptHalt(RexxRun run) {
            this.run = run;
        }

        void arm() {
            begin();
        }

        void disarm() {
            try {
                end(true);
            } catch (AsynchronousCloseException e) {
                // The interrupt has halted the run; the thread keeps its status.
            }
        }

        @Override
        protected void implCloseChannel() {
            run.halt();
        }
    }

    /**
     * Runs a script on the calling thread, with an alarm that halts it
     * after {@code timeoutNanos} (0: none).
     */
    private static String runHere(RexxRun run, long timeoutNanos) throws RexxRun.Failure, BSFException {
        ScheduledFuture<?> alarm = timeoutNanos > 0
                ? schedule(run::halt, timeoutNanos) : null;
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
