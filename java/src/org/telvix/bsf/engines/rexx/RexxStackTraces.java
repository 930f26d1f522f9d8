package org.telvix.bsf.engines.rexx;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.IdentityHashMap;
import java.util.List;
import java.util.Set;
import java.util.function.Consumer;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * The Rexx call stack of a failed run as elements of Java stack traces.
 *
 * <p>For an untrapped error the interpreter writes a traceback, one line per
 * active call level, innermost first: the level's line number, "+++" and the
 * clause ("     8 +++    x = 1 + 'a'"). Each such line becomes one
 * {@link StackTraceElement}: class {@link RexxException#FRAME_CLASS}, the
 * routine the line is in as the method (the nearest label at or above the
 * line, {@link RexxException#MAIN_FRAME} above the first label), the
 * script's name as the file, and the line.
 *
 * <p>A Java exception thrown in a {@code BSF} call of the run gets these
 * elements where the run's Rexx code stands on the thread's stack: between
 * the frame that took the call from Rexx and the native frame that entered
 * the run ({@link RexxRun} {@code jniRun}). Runs nested in one another
 * (Rexx calls Java, which runs Rexx) each put their own elements in place,
 * so the elements interleave as the calls did.
 */
final class RexxStackTraces {

    /** A traceback line of the interpreter: its line number, "+++", the clause. */
    private static final Pattern TRACEBACK_LINE = Pattern.compile("\\s*(\\d+) \\+\\+\\+ .*");

    /** The most traceback lines a run keeps; a deep recursion writes one per level. */
    static final int MOST_LINES = 512;

    private static final String RUN_CLASS = RexxRun.class.getName();

    private RexxStackTraces() {
    }

    /** @return whether {@code line} is a traceback line of the interpreter */
    static boolean isTracebackLine(String line) {
        return line.contains("+++") && TRACEBACK_LINE.matcher(line).matches();
    }

    /**
     * @param traceback the run's traceback lines, innermost first
     * @param source the script's source, for the routines' names; null when
     *        only an image ran
     * @param fileName the script's name
     * @param firstLine the line of a larger file the script starts on (0 or 1: none)
     * @return one element per traceback line
     */
    static StackTraceElement[] frames(List<String> traceback, String source, String fileName, int firstLine) {
        StackTraceElement[] frames = new StackTraceElement[traceback.size()];
        for (int i = 0; i < frames.length; i++) {
            Matcher m = TRACEBACK_LINE.matcher(traceback.get(i));
            int line = m.matches() ? Integer.parseInt(m.group(1)) : -1;
            String routine = source != null && line > 0 ? RexxRun.labelBefore(source, line) : null;
            frames[i] = new StackTraceElement(RexxException.FRAME_CLASS,
                    routine != null ? routine : RexxException.MAIN_FRAME, fileName,
                    line > 0 ? RexxErrors.shift(line, firstLine) : -1);
        }
        return frames;
    }

    /**
     * Puts {@code frames} into the stack trace of {@code thrown} and of each
     * exception in its chain of causes, at the place of the run whose
     * {@link RexxRun#run} is {@code entry[1]} ({@code entry} being the stack
     * of a method that this {@code run} calls, taken on the run's thread).
     * A trace that does not pass through that run is left as it is.
     */
    static void placeInChain(Throwable thrown, StackTraceElement[] entry, StackTraceElement[] frames) {
        if (frames.length > 0) {
            forEachInChain(thrown, t -> place(t, entry, frames));
        }
    }

    /** Calls {@code action} with {@code thrown} and each of its causes, each once. */
    private static void forEachInChain(Throwable thrown, Consumer<Throwable> action) {
        Set<Throwable> seen = Collections.newSetFromMap(new IdentityHashMap<>());
        for (Throwable t = thrown; t != null && seen.add(t); t = t.getCause()) {
            action.accept(t);
        }
    }

    private static void place(Throwable t, StackTraceElement[] entry, StackTraceElement[] frames) {
        StackTraceElement[] trace = t.getStackTrace();
        // The frames below the run's entry are those of entry[2..]; the run
        // itself and the native frame that entered Rexx stand above them.
        int native_ = trace.length - entry.length;
        if (native_ < 0 || !isFrame(trace[native_], "jniRun") || !isFrame(trace[native_ + 1], "run")) {
            return;
        }
        for (int i = 2; i < entry.length; i++) {
            if (!entry[i].equals(trace[native_ + i])) {
                return;
            }
        }
        List<StackTraceElement> placed = new ArrayList<>(trace.length + frames.length);
        placed.addAll(Arrays.asList(trace).subList(0, native_));
        placed.addAll(Arrays.asList(frames));
        placed.addAll(Arrays.asList(trace).subList(native_, trace.length));
        t.setStackTrace(placed.toArray(new StackTraceElement[0]));
    }

    /**
     * For a run that a runner thread ran while the calling thread waited
     * (see {@link RexxThreads}): in the trace of {@code thrown} and of its
     * causes, the runner thread's frames below the run
     * ({@link RexxRun#run}) give way to the calling thread's stack from the
     * method that calls this one, so that the trace reads as if the run had
     * been on the caller's thread.
     */
    static void onCallersThread(Throwable thrown) {
        StackTraceElement[] here = new Throwable().getStackTrace();
        List<StackTraceElement> caller = Arrays.asList(here).subList(Math.min(1, here.length), here.length);
        forEachInChain(thrown, t -> {
            StackTraceElement[] trace = t.getStackTrace();
            int run = trace.length - 1;
            while (run >= 0 && !isFrame(trace[run], "run")) {
                run--;
            }
            if (run >= 0) {
                List<StackTraceElement> joined = new ArrayList<>(Arrays.asList(trace).subList(0, run + 1));
                joined.addAll(caller);
                t.setStackTrace(joined.toArray(new StackTraceElement[0]));
            }
        });
    }

    private static boolean isFrame(StackTraceElement element, String method) {
        return element.getClassName().equals(RUN_CLASS) && element.getMethodName().equals(method);
    }

    /**
     * @return {@code frames} followed by the stack of the caller of the
     *         method that calls this one, as the trace of an exception made
     *         there for a failed run
     */
    static StackTraceElement[] onCallersStack(StackTraceElement[] frames) {
        StackTraceElement[] here = new Throwable().getStackTrace();
        int skip = Math.min(2, here.length);
        StackTraceElement[] trace = Arrays.copyOf(frames, frames.length + here.length - skip);
        System.arraycopy(here, skip, trace, frames.length, here.length - skip);
        return trace;
    }
}
