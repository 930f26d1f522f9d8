package org.telvix.bsf.engines.rexx;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.Reader;
import java.io.Writer;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

import org.apache.bsf.BSFException;

/**
 * One run of a Rexx script for Java, with what the plain
 * {@link RexxAndJava#jniRexxStart} does not offer: console streams, variables
 * set before the run and read after it, tokenised images, halting from
 * another thread, and a failure that tells the Rexx error number, text and
 * line. Both script engines run their scripts through it.
 *
 * <p>A run is used once: set it up, call {@link #run}, read its outcome.
 * {@link #halt} may be called from any thread at any time.
 *
 * <p>A run follows the {@link RexxAccessPolicy} of its peer, or the one
 * given with {@link #accessPolicy}: its script's {@code BSF} calls reach
 * what the policy allows, an untrusted policy runs it in the restricted
 * interpreter, and the policy's budget bounds it and the runs nested in it.
 * What the policy refused is reported, once per run, when the run ends.
 */
public final class RexxRun {

    // Option bits of jniRun. The native library takes them from the header
    // that javac -h makes of this class, so they are spelt here alone.
    static final int CONSOLE = 1;
    static final int VARIABLES = 2;
    static final int COMMAND = 4;
    static final int KEEP_IMAGE = 8;
    static final int COMPILE_ONLY = 16;
    static final int PARSE_ERRORS = 32;
    static final int INPUT = 64;
    static final int RESTRICTED = 128;
    /** The script sets no variable itself and is given at most {@link #FEW_VARIABLES_MAX}. */
    static final int FEW_VARIABLES = 256;
    /** What the library's small variable tables hold without being reorganised. */
    static final int FEW_VARIABLES_MAX = 25;

    /**
     * The runs in progress on each thread, innermost last. A subclass rather
     * than {@code withInitial} with a method reference, whose bootstrap the
     * first script of a fresh VM would wait for.
     */
    private static final ThreadLocal<ArrayList<RexxRun>> RUNNING = new ThreadLocal<>() {
        @Override
        protected ArrayList<RexxRun> initialValue() {
            return new ArrayList<>();
        }
    };

    private RexxAndJava peer;
    private final String fileName;
    private final String source;
    private final byte[] imageIn;
    private String[] args;
    private int options = PARSE_ERRORS;
    /**
     * The variables to set before the first clause: their names and values
     * one after the other in one text, and where each ends in it. Null
     * until the first variable.
     */
    private StringBuilder variableTexts;
    private int[] variableEnds;
    private int variableCount;
    private Writer out;
    private Writer err;
    private Reader in;

    private final Map<String, String> variables = new LinkedHashMap<>();
    private byte[] imageOut;
    private int rc;
    private String errorText;
    private String parseText;
    private boolean halted;
    /** Whether the run was halted because its calls nested too deep. */
    private boolean stackSpent;
    private int returnCode;
    private Throwable callbackFailure;
    private BSFException failedCall;
    private int firstLine;
    /** The interpreter's traceback lines, innermost level first. */
    private final List<String> traceback = new ArrayList<>();
    private Object value;
    private final Map<String, Object> beanVariables = new LinkedHashMap<>();

    /**
     * The native library's handle of the running script, by which other
     * threads halt it: set by the library when a halt can reach the run. It
     * stays after the run; the library then finds no run by it.
     */
    private volatile long handle;
    /** Read by the library as the run begins, after it has set {@link #handle}. */
    private volatile boolean haltRequested;
    private boolean used;
    /** Whether the script wrote a line to {@link #out} or {@link #err}; only the run's thread uses it. */
    private boolean wrote;

    /** The budget the run is under, its own or the outer run's; null for none. */
    private RunBudget budget;
    /** What the policy refused in this run, each once, in the order it came. */
    private final List<Refused> refused = new ArrayList<>();

    /** One refusal of a run, with the policy that refused and the failure that the script saw, if any. */
    private static final class Refused {
        final RexxAccessPolicy policy;
        final RexxAccessPolicy.Refusal refusal;
        final BSFException failure;
        final int errorNumber;

        Refused(RexxAccessPolicy policy, RexxAccessPolicy.Refusal refusal, BSFException failure, int errorNumber) {
            this.policy = policy;
            this.refusal = refusal;
            this.failure = failure;
            this.errorNumber = errorNumber;
        }
    }

    /**
     * The last hash a run was given. Runs on other threads may race for it
     * and take the same hash, which only makes two runs share a bucket.
     */
    private static int lastHash;
    /** Spread like a Fibonacci hash; cheaper than an identity hash, which a set of running scripts needs every run. */
    private final int hash = lastHash += 0x61c88647;

    /**
     * A run of Rexx source.
     *
     * @param peer the peer that receives the script's {@code BSF} calls
     * @param fileName the name the interpreter knows the script by; null for
     *        the default name
     * @param source the Rexx source
     */
    public RexxRun(RexxAndJava peer, String fileName, String source) {
        this(peer, fileName, source, null);
    }

    private RexxRun(RexxAndJava peer, String fileName, String source, byte[] image) {
        this.peer = peer;
        this.fileName = fileName;
        this.source = source;
        this.imageIn = image;
    }

    /**
     * A run of a tokenised image made by {@link #compile} or {@link #keepImage}.
     *
     * <p>An image is code, which the interpreter runs without checking it:
     * take images only from a source you trust as you would trust a class
     * file. Every image carries a seal with the versions of Regina and
     * Kelvane that made it and a hash of its bytes, so that an image changed
     * by accident (cut, badly copied, overwritten) or made by another
     * version is refused here instead of crashing the interpreter. The hash
     * is no signature: it does not tell who made the image.
     *
     * @throws IllegalArgumentException if {@code image} is not a whole image
     *         sealed by this Kelvane for this Regina; the message, which
     *         begins "not a tokenised Rexx image", says why
     */
    public static RexxRun ofImage(RexxAndJava peer, String fileName, byte[] image) {
        Java4Rexx.loadLibrary();
        byte[] copy = image.clone();
        String refused = jniCheckImage(copy);
        if (refused != null) {
            throw new IllegalArgumentException(refused);
        }
        return new RexxRun(peer, fileName, null, copy);
    }

    /**
     * A run of a tokenised image together with the source it was made from.
     * The source is not parsed again; the interpreter reads it for
     * {@code sourceline()}, trace lines and error texts, which an image alone
     * cannot give. The image is not copied: its owner never changes it.
     */
    static RexxRun ofOwnImage(RexxAndJava peer, String fileName, byte[] image, String source) {
        return new RexxRun(peer, fileName, source, image);
    }

    /** @param args the script's arguments; null elements are omitted ones */
    public RexxRun arguments(String... args) {
        this.args = args;
        return this;
    }

    /**
     * Counts the script's lines from {@code firstLine} in messages and
     * stack traces: the line of a larger file that the script starts on.
     */
    RexxRun firstLine(int firstLine) {
        this.firstLine = firstLine;
        return this;
    }

    /** Calls the script as a command (one argument string, {@code exit n} as its code). */
    public RexxRun asCommand() {
        options |= COMMAND;
        return this;
    }

    /**
     * Sends SAY lines to {@code out}, trace and error lines to {@code err}
     * (they still make the failure's text) and the script's input to
     * {@code in}: terminal reads ({@code pull}, {@code parse pull} with an
     * empty queue, interactive trace) and, where the platform allows, the
     * default input stream ({@code linein()} and the other stream functions
     * on it). Any may be null: SAY and trace lines are then dropped, and
     * reads find the end of input.
     *
     * <p>The run reads {@code in} a line at a time and no further than the
     * line the script is in, so a later run with the same reader goes on
     * where this one stopped (a {@link BufferedReader} is read with its
     * {@code readLine}, others a character at a time).
     */
    public RexxRun console(Writer out, Writer err, Reader in) {
        output(out, err);
        this.in = in;
        options |= INPUT;
        return this;
    }

    /**
     * Sends SAY lines to {@code out} and trace and error lines to
     * {@code err}, as {@link #console} does, and leaves the script's reads
     * to the process's standard input. Either may be null: its lines are
     * then dropped.
     */
    public RexxRun output(Writer out, Writer err) {
        this.out = out;
        this.err = err;
        options |= CONSOLE;
        return this;
    }

    /**
     * Runs the script under {@code policy} instead of its peer's: through a
     * peer with the same beans and class loader and that policy.
     */
    public RexxRun accessPolicy(RexxAccessPolicy policy) {
        if (policy != null) {
            peer = peer.withAccessPolicy(policy);
        }
        return this;
    }

    /** @return the policy the run follows */
    public RexxAccessPolicy getAccessPolicy() {
        return peer.getAccessPolicy();
    }

    /** The longest variable name {@link #variable} takes, in characters. */
    public static final int NAME_LENGTH_MAX = 1 << 20;

    /**
     * Sets the Rexx variable {@code name} (a symbol or compound name) to
     * {@code value} before clause 1, as an assignment would: the name
     * upper-cased, tail parts that are set simple variables replaced by
     * their values. A name that is no Rexx symbol is not set.
     *
     * @throws IllegalArgumentException if {@code name} is longer than
     *         {@link #NAME_LENGTH_MAX} characters
     */
    public RexxRun variable(String name, String value) {
        if (name != null && name.length() > NAME_LENGTH_MAX) {
            throw new IllegalArgumentException("the variable name of " + name.length()
                    + " characters is longer than the " + NAME_LENGTH_MAX + " characters a name may have");
        }
        // A variable without a name or a value is not set.
        if (name == null || value == null) {
            return this;
        }
        if (variableTexts == null) {
            variableTexts = new StringBuilder();
            variableEnds = new int[16];
        } else if (variableCount * 2 == variableEnds.length) {
            variableEnds = Arrays.copyOf(variableEnds, variableEnds.length * 2);
        }
        variableTexts.append(name);
        variableEnds[variableCount * 2] = variableTexts.length();
        variableTexts.append(value);
        variableEnds[variableCount * 2 + 1] = variableTexts.length();
        variableCount++;
        return this;
    }

    /** Collects the script's variables at its end, see {@link #variables}. */
    public RexxRun collectVariables() {
        options |= VARIABLES;
        return this;
    }

    /** Keeps the tokenised image of the script, see {@link #image}. */
    public RexxRun keepImage() {
        options |= KEEP_IMAGE;
        return this;
    }

    /**
     * Parses the script without running a clause of it and keeps the image.
     *
     * @return the image, or null when the script holds no clause
     * @throws Failure for a syntax error
     * @throws BSFException when the run cannot start (a refused nesting)
     */
    public byte[] compile() throws Failure, BSFException {
        compileOnly();
        try {
            run();
        } catch (Failure e) {
            if (!e.isHalted()) {
                throw e;
            }
        }
        return imageOut;
    }

    /**
     * Makes {@link #run} parse the script without running a clause of it and
     * keep the image; it then ends with a {@link Failure} that
     * {@link Failure#isHalted is halted} when the script parsed, and with
     * the syntax error's otherwise. {@link #compile} does it in one call.
     */
    RexxRun compileOnly() {
        options |= COMPILE_ONLY;
        return this;
    }

    /** @return whether the run only parses, see {@link #compileOnly} */
    boolean isCompileOnly() {
        return (options & COMPILE_ONLY) != 0;
    }

    /**
     * Runs the script on the calling thread.
     *
     * @return the script's result, "" for an empty one, null for none
     * @throws Failure when the script fails or is halted
     * @throws BSFException when the run cannot start (a refused nesting)
     */
    public String run() throws Failure, BSFException {
        synchronized (this) {
            if (used) {
                throw new IllegalStateException("a RexxRun runs once");
            }
            used = true;
        }
        refuseNul("script name", fileName);
        refuseNul("script source", source);
        RexxAccessPolicy policy = peer.getAccessPolicy();
        if (policy.restrictsInterpreter()) {
            options |= RESTRICTED;
        }
        if (variableCount <= FEW_VARIABLES_MAX && setsNothing()) {
            options |= FEW_VARIABLES;
        }
        ArrayList<RexxRun> running = RUNNING.get();
        RunBudget outerBudget = running.isEmpty() ? null : running.get(running.size() - 1).budget;
        boolean ownBudget = outerBudget == null && policy.hasBudget() && (options & COMPILE_ONLY) == 0;
        budget = ownBudget ? RunBudget.start(policy) : outerBudget;
        running.add(this);
        // The beans the script is given fresh names for go when it ends.
        BeanRegistry beans = peer.getBeans();
        int scope = beans.beginRunScope();
        String result;
        ScriptRunEvent event = FlightEvents.on() && (options & COMPILE_ONLY) == 0
                ? ScriptRunEvent.begin(fileName) : null;
        Failure failure = null;
        try {
            if (budget != null) {
                refuseHaltTraps(budget.policy());
                budget.enter(this);
            }
            result = jniRun(Callbacks.TABLE, peer, fileName, source, args, options, imageIn,
                    variableTexts == null ? null : variableTexts.toString(),
                    variableTexts == null ? null : Arrays.copyOf(variableEnds, variableCount * 2));
            // Before the run's beans go: what names one comes back as the object.
            value = beans.lookupFresh(result);
            if (value == null) {
                value = result;
            }
            for (Map.Entry<String, String> variable : variables.entrySet()) {
                Object bean = beans.lookupFresh(variable.getValue());
                if (bean != null) {
                    beanVariables.put(variable.getKey(), bean);
                }
            }
            if (rc != 0) {
                failure = new Failure(this, placeFrames());
            }
        } finally {
            beans.endScope(scope);
            running.remove(running.size() - 1);
            if (budget != null) {
                budget.leave(this);
                if (ownBudget) {
                    budget.stop();
                }
            }
            // A run that wrote nothing leaves the streams alone.
            if (wrote) {
                flush(out);
                flush(err);
            }
            if (event != null) {
                event.end(rc, halted || failure != null && failure.isHalted());
            }
        }
        if ((options & RESTRICTED) != 0 && rc != 0) {
            noteSafeModeError(policy);
        }
        if (budget != null && budget.exceeded() != null) {
            note(budget.policy(), budget.policy().refusal("budget", null, budget.exceeded()), null, 0);
        }
        reportRefusals();
        // After a failure, or an EXIT, Regina reports that clause's line for
        // the thread's next syntax error.
        if (failure != null || (reach() & MAY_EXIT) != 0) {
            RexxThreads.noteStale();
        }
        if (failure != null) {
            throw failure;
        }
        if (callbackFailure instanceof RuntimeException) {
            throw (RuntimeException) callbackFailure;
        }
        if (callbackFailure instanceof Error) {
            throw (Error) callbackFailure;
        }
        return result;
    }

    /**
     * Asks the script to halt: HALT is raised in it at its next clause (at
     * its first if it has not started yet), which {@code signal on halt} may
     * trap. A run that has ended is not affected. Any thread may call it.
     */
    public synchronized void halt() {
        // The request first, then the handle: the library sets the handle
        // first, then reads the request, so at least one side sees the other.
        haltRequested = true;
        long running = handle;
        if (running != 0) {
            jniHalt(running);
        }
        notifyAll();
    }

    /** Wakes the run's thread from {@link #awaitOrHalt}. */
    synchronized void wake() {
        notifyAll();
    }

    /**
     * Waits on the run's thread until {@code read} is done or the run is
     * halted; an interrupt of the thread halts the run, and the thread keeps
     * its interrupt status (the caller's own, when the run is on the
     * caller's thread). Returns whether the read is done.
     */
    synchronized boolean awaitOrHalt(java.util.concurrent.Future<?> read) {
        boolean interrupted = false;
        while (!read.isDone() && !haltRequested) {
            try {
                wait();
            } catch (InterruptedException e) {
                interrupted = true;
                halt();
            }
        }
        if (interrupted) {
            Thread.currentThread().interrupt();
        }
        return read.isDone();
    }

    /** Equality is identity, as Object's; only the hash is cheaper to come by. */
    @Override
    public int hashCode() {
        return hash;
    }

    @Override
    public boolean equals(Object other) {
        return this == other;
    }

    /** @return true once {@link #halt} was called */
    public synchronized boolean isHaltRequested() {
        return haltRequested;
    }

    /** @return the script's variables at its end by their Rexx names ("A", "S.", "S.1"), in the interpreter's order */
    public Map<String, String> variables() {
        return variables;
    }

    /**
     * The script's result as Java receives it: when the text that {@link #run}
     * returned is a fresh bean name ({@link BeanRegistry#lookupFresh}) that
     * still named a bean as the run ended, that bean, else the text itself.
     *
     * @return the result object, "" for an empty result, null for none
     */
    public Object value() {
        return value;
    }

    /**
     * @return the variables of {@link #variables} whose values were fresh
     *         bean names when the run ended, with those beans
     */
    public Map<String, Object> beanVariables() {
        return beanVariables;
    }

    /** @return the tokenised image, when kept, or null; sealed, see {@link #ofImage} */
    public byte[] image() {
        return imageOut;
    }

    /** @return the code of a script called as a command ({@code exit n}) */
    public int returnCode() {
        return returnCode;
    }

    /**
     * Tells the innermost run of the calling thread that one of its
     * {@code BSF} calls failed; a failure of the run takes the newest such
     * exception as its cause.
     */
    static void noteFailedCall(BSFException e) {
        ArrayList<RexxRun> running = RUNNING.get();
        if (!running.isEmpty()) {
            running.get(running.size() - 1).failedCall = e;
        }
    }

    /**
     * Tells the innermost run of the calling thread that {@code policy}
     * refused something, for the report at its end; without a run, the
     * policy reports it at once.
     *
     * @param failure what the script's call failed with, or null
     */
    static void noteRefusal(RexxAccessPolicy policy, RexxAccessPolicy.Refusal refusal, BSFException failure) {
        ArrayList<RexxRun> running = RUNNING.get();
        if (running.isEmpty()) {
            policy.report(refusal);
        } else {
            running.get(running.size() - 1).note(policy, refusal, failure, 0);
        }
    }

    private void note(RexxAccessPolicy policy, RexxAccessPolicy.Refusal refusal, BSFException failure,
                      int errorNumber) {
        for (Refused known : refused) {
            if (known.policy == policy && known.refusal.sameAs(refusal)) {
                return;
            }
        }
        refused.add(new Refused(policy, refusal, failure, errorNumber));
    }

    /**
     * Counts a {@code BSF} call against the budget of the calling thread's
     * innermost run, if it has one.
     *
     * @throws BSFException for the call beyond the budget's limit
     */
    static void countJavaCall() throws BSFException {
        ArrayList<RexxRun> running = RUNNING.get();
        if (!running.isEmpty()) {
            RunBudget budget = running.get(running.size() - 1).budget;
            if (budget != null) {
                budget.countJavaCall();
            }
        }
    }

    /**
     * A run under a budget must not trap the halt that ends it: a script
     * that names HALT (as {@code signal on halt} and {@code call on halt}
     * do) or uses INTERPRET (which could) is refused before it runs, and so
     * is an image without its source, which cannot be read for either.
     */
    private void refuseHaltTraps(RexxAccessPolicy policy) throws BSFException {
        if (source == null || jniMayTrapHalt(source)) {
            RexxAccessPolicy.Refusal refusal = policy.refusal("budget", null,
                    source == null ? "an image without its source" : "HALT or INTERPRET");
            note(policy, refusal, null, 0);
            reportRefusals();
            throw new BSFException(BSFException.REASON_INVALID_ARGUMENT, "refused by the access policy '"
                    + policy.getName() + "': a run with a budget cannot run "
                    + (source == null ? "an image without its source"
                    : "a script that names HALT or uses INTERPRET, with which it could trap the end of its budget"));
        }
    }

    /**
     * What the interpreter's restricted mode refuses by itself (writing
     * streams, RxFuncAdd, its shell environments, external routines) comes
     * to no exit; when it ended the run, as Rexx error 95, it is a refusal
     * of its own.
     */
    private void noteSafeModeError(RexxAccessPolicy policy) {
        RexxErrors.Parsed error = RexxErrors.parse(rc, parseText != null ? parseText : errorText);
        if (error.number == RESTRICTED_FEATURE_ERROR) {
            note(policy, policy.refusal("restricted interpreter", null, safeModeText(error.text)), null,
                    RESTRICTED_FEATURE_ERROR);
        }
    }

    /** The interpreter's line "Error 95.n: [what] ..." names what it refused; its main text does not. */
    private String safeModeText(String general) {
        String text = errorText != null ? errorText : "";
        int at = text.indexOf("Error " + RESTRICTED_FEATURE_ERROR + ".");
        if (at < 0) {
            return general;
        }
        int start = text.indexOf(": ", at);
        int end = text.indexOf('\n', at);
        return start < 0 ? general : text.substring(start + 2, end < 0 ? text.length() : end).strip();
    }

    /** The Rexx error of a feature that the interpreter's restricted mode refuses. */
    private static final int RESTRICTED_FEATURE_ERROR = 95;

    /**
     * Hands what was refused to each refusal's policy: with the script's
     * name, and its line when the script's error came from the refusal.
     */
    private void reportRefusals() {
        if (refused.isEmpty()) {
            return;
        }
        RexxErrors.Parsed error = rc == 0 ? null
                : RexxErrors.parse(rc, parseText != null ? parseText : errorText);
        for (Refused known : refused) {
            boolean ended = error != null && (known.failure != null ? known.failure == failedCall
                    : known.errorNumber != 0 && known.errorNumber == error.number);
            known.policy.report(known.refusal.at(fileName, ended ? error.line : -1));
        }
        refused.clear();
    }

    /** @return what budget the run exceeded, or null */
    String exceededBudget() {
        if (stackSpent) {
            return STACK_BUDGET;
        }
        return budget == null ? null : budget.exceeded();
    }

    /** The budget that every run has, as a failure names it. */
    static final String STACK_BUDGET =
            "the stack it may use (half of what its thread had left, 64 MB at most), for calls nested too deep";

    /** @return whether a script run is in progress on the calling thread */
    public static boolean isRunningOnThisThread() {
        return !RUNNING.get().isEmpty();
    }

    /** The interpreter reads names and source only up to a NUL: such a text is refused. */
    private static void refuseNul(String what, String text) throws BSFException {
        int nul = text == null ? -1 : text.indexOf('\u0000');
        if (nul >= 0) {
            long line = text.substring(0, nul).chars().filter(c -> c == '\n').count() + 1;
            throw new BSFException(BSFException.REASON_INVALID_ARGUMENT, "the " + what
                    + " contains a NUL character (U+0000) on line " + line + ", which Rexx cannot read");
        }
    }

    private static void flush(Writer writer) {
        if (writer != null) {
            try {
                writer.flush();
            } catch (IOException e) {
                // The stream is gone; what was written before stays written.
            }
        }
    }

    private void remember(Throwable t) {
        if (callbackFailure == null) {
            callbackFailure = t;
        }
    }

    // --- Called by the native library on the run's thread ---

    private void onSay(String line) {
        write(out, line);
    }

    private void onTrace(String line) {
        if (traceback.size() < RexxStackTraces.MOST_LINES && RexxStackTraces.isTracebackLine(line)) {
            traceback.add(line);
        }
        write(err, line);
    }

    /**
     * The run's Rexx call stack, placed into the stack traces of the
     * exception of its last failed {@code BSF} call and of that exception's
     * causes. Called by {@link #run} and by nothing else: the stack taken
     * here tells where {@link #run} stands.
     */
    private StackTraceElement[] placeFrames() {
        String name = RexxErrors.parse(rc, parseText != null ? parseText : errorText).fileName;
        if (name == null) {
            name = fileName;
        }
        StackTraceElement[] frames = RexxStackTraces.frames(traceback, source, name, firstLine);
        if (failedCall != null) {
            RexxStackTraces.placeInChain(failedCall, new Throwable().getStackTrace(), frames);
        }
        return frames;
    }

    /**
     * Writes the stack trace of the exception of a failed {@code BSF} call
     * to the error writer of the calling thread's innermost run, for the
     * library, which calls it while descriptions are on
     * ({@code BsfShowErrorMessage}); outside runs, and in runs without
     * console streams, to {@code System.err} as it is now.
     */
    static void describeFailedCall(Throwable failure) {
        ArrayList<RexxRun> running = RUNNING.get();
        RexxRun run = running.isEmpty() ? null : running.get(running.size() - 1);
        if (run != null && (run.options & CONSOLE) != 0) {
            if (run.err != null) {
                java.io.PrintWriter writer = new java.io.PrintWriter(run.err);
                failure.printStackTrace(writer);
                writer.flush();
            }
        } else {
            failure.printStackTrace(System.err);
        }
    }

    private void write(Writer writer, String line) {
        if (writer == null) {
            return;
        }
        wrote = true;
        try {
            writer.write(line);
            writer.write(System.lineSeparator());
        } catch (IOException e) {
            remember(new java.io.UncheckedIOException(e));
        } catch (Throwable t) {
            remember(t);
        }
    }

    private String onRead() {
        if (in == null) {
            return null;
        }
        try {
            flush(out);
            flush(err);
            return ConsoleReads.readLine(in, this);
        } catch (IOException e) {
            remember(new java.io.UncheckedIOException(e));
        } catch (Throwable t) {
            remember(t);
        }
        return null;
    }

    private void onVariable(String name, String value) {
        variables.put(name, value);
    }

    private void onImage(byte[] image) {
        imageOut = image;
    }

    /**
     * The restricted interpreter refused the script something: a host
     * command, the environment, the working directory, an external
     * function, a file by its name. {@code errorNumber}
     * is the Rexx error the refusal raises, 0 for none.
     *
     * @return the trace line that tells the script's error stream
     */
    private String onRefused(String what, String detail, int errorNumber) {
        RexxAccessPolicy policy = peer.getAccessPolicy();
        try {
            note(policy, policy.refusal(what, null, detail), null, errorNumber);
        } catch (Throwable t) {
            remember(t);
        }
        return "Kelvane: refused by the access policy '" + policy.getName() + "': " + what + " '" + detail + "'";
    }

    /** How the library says a run was halted. */
    private static final int HALTED = 1;
    private static final int HALTED_STACK_SPENT = 2;

    /** The outcome of a run that failed, was halted or reported parse lines; a plain run's fields stay as they are. */
    private synchronized void onEnd(int rc, String errorText, String parseText, int haltedHow, int returnCode) {
        this.rc = rc;
        this.errorText = errorText;
        this.parseText = parseText;
        this.halted = haltedHow == HALTED || haltedHow == HALTED_STACK_SPENT;
        this.stackSpent = haltedHow == HALTED_STACK_SPENT;
        this.returnCode = returnCode;
    }

    /**
     * The native library's table of this class's callbacks, made the first
     * time a script runs, once per class loader's RexxRun: looking the
     * callbacks up for every run cost a fifth of a trivial run.
     */
    private static final class Callbacks {
        static final long TABLE = jniCallbacks();

        private Callbacks() {
        }
    }

    private static native long jniCallbacks();

    private native String jniRun(long callbacks, RexxAndJava peer, String fileName, String source, String[] args,
                                 int options, byte[] image, String variables, int[] ends) throws BSFException;

    private static native void jniHalt(long handle);

    private static native boolean jniCheckStack(long handle);

    /**
     * Asks the run's thread whether the run has spent the stack it may use
     * (half of what it had when it began, 64 MB at most); if so, the run is
     * halted and its failure says that its calls nested too deep. A run that has ended or not begun is not
     * affected. Returns false where no thread can be asked (the Windows
     * build).
     */
    boolean checkStack() {
        long running = handle;
        return running == 0 || jniCheckStack(running);
    }

    /** @return why {@code image} cannot run, or null when it is a whole image sealed here */
    private static native String jniCheckImage(byte[] image);

    /**
     * Whether {@code source} has the label {@code name}, by the library's
     * scanner of Rexx source; see {@link RexxScripts#hasLabel}. The library
     * must be loaded.
     */
    static boolean hasLabel(String source, String name) {
        return jniHasLabel(source, name);
    }

    private static native boolean jniHasLabel(String source, String name);

    // The bits of the library's scan of Rexx source.
    private static final int SHALLOW = 1;
    private static final int MAY_EXIT = 2;
    private static final int SETS_NOTHING = 4;

    /** The last source scanned by {@link #reach}, with the scan's bits. */
    private record Reach(String source, int bits) {
    }

    private static volatile Reach lastReach = new Reach("", SHALLOW);

    /**
     * What the library's scan of the source tells; an image without its
     * source may do anything. The answer for the last source scanned is
     * kept, as a script is usually run again.
     */
    private int reach() {
        if (source == null) {
            return MAY_EXIT;
        }
        Reach last = lastReach;
        if (last.source() == source || last.source().equals(source)) {
            return last.bits();
        }
        int bits = jniScanReach(source);
        lastReach = new Reach(source, bits);
        return bits;
    }

    /**
     * Whether the script cannot call itself, so that a run of it needs
     * little stack: a source without labels, INTERPRET or calls of anything
     * but Regina's standard built-in functions and the library's own.
     */
    boolean isShallow() {
        return (reach() & SHALLOW) != 0;
    }

    /**
     * Whether no clause of the script can set a variable: it has only
     * instructions that set none (no assignment, command, CALL, PARSE, PULL,
     * ARG, DROP, PROCEDURE, SIGNAL or DO with a control variable) and calls
     * only built-in functions other than VALUE. Its variables at its end are
     * then those set before it.
     */
    boolean setsNothing() {
        return (reach() & SETS_NOTHING) != 0;
    }

    /**
     * @return whether a Rexx program of any kind runs on the calling thread
     *         (a script started now would be nested in it), also one that
     *         no {@code RexxRun} started
     */
    static boolean rexxRunsHere() {
        return jniRexxRunsHere();
    }

    private static native int jniScanReach(String source);

    private static native boolean jniRexxRunsHere();

    /** Whether {@code source} names HALT or uses INTERPRET, by the library's scanner. */
    private static native boolean jniMayTrapHalt(String source);

    /**
     * The label at or above line {@code line} of {@code source} that is
     * nearest to it, as the source spells it, by the library's scanner:
     * the routine a line is in. Null above the first label. The library
     * must be loaded.
     */
    static String labelBefore(String source, int line) {
        return jniLabelBefore(source, line);
    }

    private static native String jniLabelBefore(String source, int line);

    /**
     * How many bytes of stack the calling thread has left, as the native
     * library measures it; -1 when its bounds are unknown. The library must
     * be loaded.
     */
    static long stackRoom() {
        return jniStackRoom();
    }

    private static native long jniStackRoom();

    /**
     * A failed run: the Rexx error number, its text and line as the
     * interpreter reported them, whether it was halted, and as cause the
     * exception of the last {@code BSF} call that failed in the run. The
     * engines turn it into a {@link RexxException} of its own with
     * {@link #toRexxException}.
     */
    public static final class Failure extends RexxException {
        private static final long serialVersionUID = 1L;

        private final String interpreterText;
        private final String runName;
        private final int rc;
        private final String errorText;
        private final String parseText;
        private final boolean runHalted;
        private final BSFException failedCall;
        private final transient StackTraceElement[] rexxFrames;

        private final String exceededBudget;

        private Failure(RexxRun run, RexxErrors.Parsed parsed, StackTraceElement[] rexxFrames) {
            super(overBudget(run.exceededBudget(), RexxErrors.describe(run.fileName, run.rc, run.errorText,
                            run.parseText, run.halted, run.firstLine, run.failedCall)),
                    parsed.number, parsed.subcode, parsed.text, parsed.detail,
                    parsed.fileName != null ? parsed.fileName : run.fileName,
                    parsed.line < 0 ? -1 : RexxErrors.shift(parsed.line, run.firstLine),
                    run.halted || run.isHaltRequested() && parsed.number == RexxErrors.HALT_ERROR,
                    RexxErrors.cause(run.failedCall));
            this.exceededBudget = run.exceededBudget();
            this.interpreterText = run.parseText != null ? run.parseText.strip() : run.errorText;
            this.runName = run.fileName;
            this.rc = run.rc;
            this.errorText = run.errorText;
            this.parseText = run.parseText;
            this.runHalted = run.halted;
            this.failedCall = run.failedCall;
            this.rexxFrames = rexxFrames;
        }

        Failure(RexxRun run, StackTraceElement[] rexxFrames) {
            this(run, RexxErrors.parse(run.rc, run.parseText != null ? run.parseText : run.errorText),
                    rexxFrames);
        }

        /** @return the message with the script's lines counted from {@code firstLine} */
        public String getMessage(int firstLine) {
            return overBudget(exceededBudget, RexxErrors.describe(runName, rc, errorText, parseText, runHalted,
                    firstLine, failedCall));
        }

        /**
         * @return the budget the run exceeded, which ended it ("the time
         *         limit of 2s", "the limit of 1000 Java calls"), or null
         */
        public String getExceededBudget() {
            return exceededBudget;
        }

        private static String overBudget(String budget, String message) {
            return budget == null ? message : "The Rexx script exceeded its budget, " + budget + ", and was ended.\n"
                    + message;
        }

        /** @return the interpreter's text for the error, or null */
        public String getErrorMessage() {
            return getErrorText();
        }

        /** @return the interpreter's own lines about the failure */
        public String getInterpreterText() {
            return interpreterText;
        }

        /** @return the run's Rexx call stack, innermost first */
        StackTraceElement[] rexxFrames() {
            return rexxFrames.clone();
        }

        /**
         * What an engine gives as the cause of its exception: the Java
         * exception of the failed {@code BSF} call that raised the error, or
         * for a plain Rexx error a {@link RexxException} whose stack trace is
         * the run's Rexx call stack on the calling thread's stack.
         */
        Throwable engineCause() {
            if (getCause() != null) {
                return getCause();
            }
            String message = getMessage();
            int end = message.indexOf('\n');
            RexxException e = new RexxException(end < 0 ? message : message.substring(0, end),
                    getErrorNumber(), getSubcode(), getErrorText(), getDetail(), getFileName(), getLineNumber(),
                    isHalted(), null);
            e.setStackTrace(RexxStackTraces.onCallersStack(rexxFrames));
            return e;
        }
    }
}
