package org.telvix.bsf.engines.rexx;

import java.lang.management.ManagementFactory;
import java.lang.management.ThreadMXBean;
import java.time.Duration;
import java.util.List;
import java.util.concurrent.CopyOnWriteArrayList;
import java.util.concurrent.Future;

import org.apache.bsf.BSFException;

/**
 * The budget of one run and of the runs nested in it: its wall time, its
 * thread's processor time and its {@code BSF} calls, as its policy limits
 * them (see {@link RexxAccessPolicy#withTimeLimit}).
 *
 * <p>The first budget that is exceeded ends every run under it: each is
 * asked to halt, and the thread is interrupted, so that a Java call it is
 * in returns and the halt is raised there. The script cannot trap that
 * halt, as a run under a budget refuses scripts that could
 * ({@link RexxRun}). The interrupt that the budget made is cleared when the
 * outermost run ends.
 *
 * <p>The timers run on the scripts' timer thread; the count of calls is
 * kept by the run's own thread.
 */
final class RunBudget {

    private static final ThreadMXBean THREADS = ManagementFactory.getThreadMXBean();

    private final RexxAccessPolicy policy;
    private final Thread thread;
    private final long cpuStart;
    /** The runs under this budget in progress, outermost first. */
    private final List<RexxRun> runs = new CopyOnWriteArrayList<>();
    private long javaCalls;
    private volatile String exceeded;
    private boolean interrupted;
    private boolean stopped;
    private Future<?> timeAlarm;
    private Future<?> cpuAlarm;

    private RunBudget(RexxAccessPolicy policy, Thread thread, long cpuStart) {
        this.policy = policy;
        this.thread = thread;
        this.cpuStart = cpuStart;
    }

    /**
     * Starts the budget of {@code policy} for a run on the calling thread.
     *
     * @throws BSFException when the VM cannot measure the processor time
     *         of a thread and the policy limits it
     */
    static RunBudget start(RexxAccessPolicy policy) throws BSFException {
        long cpuStart = 0;
        if (policy.getCpuTimeLimit() != null) {
            if (!THREADS.isCurrentThreadCpuTimeSupported()) {
                throw new BSFException(BSFException.REASON_UNSUPPORTED_FEATURE, "the access policy '"
                        + policy.getName() + "' limits processor time, which this Java VM cannot measure");
            }
            if (!THREADS.isThreadCpuTimeEnabled()) {
                THREADS.setThreadCpuTimeEnabled(true);
            }
            cpuStart = THREADS.getCurrentThreadCpuTime();
        }
        RunBudget budget = new RunBudget(policy, Thread.currentThread(), cpuStart);
        synchronized (budget) {
            Duration time = policy.getTimeLimit();
            if (time != null) {
                budget.timeAlarm = RexxThreads.schedule(
                        () -> budget.exceed("the time limit of " + describe(time)), nanos(time));
            }
            Duration cpu = policy.getCpuTimeLimit();
            if (cpu != null) {
                budget.cpuAlarm = RexxThreads.schedule(budget::checkCpu, nanos(cpu));
            }
        }
        return budget;
    }

    /** @return the policy whose budget this is */
    RexxAccessPolicy policy() {
        return policy;
    }

    /** A run under this budget begins on its thread. */
    void enter(RexxRun run) {
        runs.add(run);
        if (exceeded != null) {
            run.halt();
        }
    }

    /** A run under this budget has ended. */
    void leave(RexxRun run) {
        runs.remove(run);
    }

    /**
     * Counts one {@code BSF} call of a run under this budget, on the run's
     * thread.
     *
     * @throws BSFException for the call beyond the limit, which ends the runs
     */
    void countJavaCall() throws BSFException {
        long limit = policy.getJavaCallLimit();
        if (limit > 0 && ++javaCalls > limit) {
            String what = "the limit of " + limit + " Java calls";
            exceed(what);
            throw new BSFException(BSFException.REASON_OTHER_ERROR, "refused by the access policy '"
                    + policy.getName() + "': the run has used " + what);
        }
    }

    /** @return what was exceeded ("the time limit of 2s"), or null */
    String exceeded() {
        return exceeded;
    }

    /** Stops the timers, on the run's thread, once the outermost run has ended. */
    synchronized void stop() {
        stopped = true;
        if (timeAlarm != null) {
            timeAlarm.cancel(false);
        }
        if (cpuAlarm != null) {
            cpuAlarm.cancel(false);
        }
        if (interrupted) {
            // Ours, not the caller's: the thread goes on as it came.
            Thread.interrupted();
        }
    }

    private void checkCpu() {
        long limit = nanos(policy.getCpuTimeLimit());
        long used = THREADS.getThreadCpuTime(thread.getId()) - cpuStart;
        if (used < 0) {
            return;  // The thread has ended.
        }
        if (used >= limit) {
            exceed("the processor time limit of " + describe(policy.getCpuTimeLimit()));
            return;
        }
        synchronized (this) {
            // A thread's processor time grows no faster than the clock.
            if (!stopped) {
                cpuAlarm = RexxThreads.schedule(this::checkCpu, limit - used);
            }
        }
    }

    private void exceed(String what) {
        synchronized (this) {
            if (exceeded != null || stopped) {
                return;
            }
            exceeded = what;
            if (!runs.isEmpty()) {
                interrupted = true;
                thread.interrupt();
            }
        }
        for (RexxRun run : runs) {
            run.halt();
        }
    }

    private static long nanos(Duration duration) {
        try {
            return duration.toNanos();
        } catch (ArithmeticException e) {
            return Long.MAX_VALUE;
        }
    }

    private static String describe(Duration duration) {
        return duration.toString().substring(2).toLowerCase(java.util.Locale.ROOT);
    }
}
