package org.telvix.bsf.engines.rexx;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.Reader;
import java.io.Writer;
import java.nio.charset.StandardCharsets;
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
 */
public final class RexxRun {

    // Option bits, spelt alike in the native library.
    static final int CONSOLE = 1;
    static final int VARIABLES = 2;
    static final int COMMAND = 4;
    static final int KEEP_IMAGE = 8;
    static final int COMPILE_ONLY = 16;
    static final int PARSE_ERRORS = 32;

    /** The runs in progress on each thread, innermost last. */
    private static final ThreadLocal<ArrayList<RexxRun>> RUNNING = ThreadLocal.withInitial(ArrayList::new);

    private final RexxAndJava peer;
    private final String fileName;
    private final String source;
    private final byte[] imageIn;
    private String[] args;
    private int options = PARSE_ERRORS;
    private final List<String> names = new ArrayList<>();
    private final List<String> values = new ArrayList<>();
    private Writer out;
    private Writer err;
    private Reader in;

    private final Map<String, String> variables = new LinkedHashMap<>();
    private byte[] imageOut;
    private int rc;
    private String errorText;
    private String parseText;
    private boolean halted;
    private int returnCode;
    private Throwable callbackFailure;
    private BSFException failedCall;

    private long handle;
    private boolean haltRequested;
    private boolean used;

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
     * @throws IllegalArgumentException if {@code image} does not begin and end
     *         with the interpreter's mark of a tokenised image; the interpreter
     *         itself would run such bytes as an empty program and report success
     */
    public static RexxRun ofImage(RexxAndJava peer, String fileName, byte[] image) {
        if (!looksLikeImage(image)) {
            throw new IllegalArgumentException("not a tokenised Rexx image: the bytes lack the interpreter's"
                    + " mark \"Regina's Internal Format\" at their start and end");
        }
        return new RexxRun(peer, fileName, null, image.clone());
    }

    /** The mark, zero-filled to its field's 32 bytes, that opens and closes every image. */
    private static final byte[] IMAGE_MARK = Arrays.copyOf(
            "Regina's Internal Format\r\n".getBytes(StandardCharsets.US_ASCII), 32);

    private static boolean looksLikeImage(byte[] image) {
        int n = IMAGE_MARK.length;
        return image.length > 2 * n
                && Arrays.equals(image, 0, n, IMAGE_MARK, 0, n)
                && Arrays.equals(image, image.length - n, image.length, IMAGE_MARK, 0, n);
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
        this.out = out;
        this.err = err;
        this.in = in;
        options |= CONSOLE;
        return this;
    }

    /** Sets the Rexx variable {@code name} (a symbol or compound name) to {@code value} before clause 1. */
    public RexxRun variable(String name, String value) {
        names.add(name);
        values.add(value);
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
        ArrayList<RexxRun> running = RUNNING.get();
        running.add(this);
        // The beans the script is given fresh names for go when it ends.
        BeanRegistry beans = peer.getBeans();
        int scope = beans.beginRunScope();
        String result;
        try {
            result = jniRun(peer, fileName, source, args, options, imageIn,
                    names.isEmpty() ? null : names.toArray(new String[0]),
                    values.isEmpty() ? null : values.toArray(new String[0]));
        } finally {
            beans.endScope(scope);
            running.remove(running.size() - 1);
            flush(out);
            flush(err);
        }
        if (rc != 0) {
            RexxThreads.noteFailure();
            throw new Failure(this);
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
        haltRequested = true;
        if (handle != 0) {
            jniHalt(handle);
        }
    }

    /** @return true once {@link #halt} was called */
    public synchronized boolean isHaltRequested() {
        return haltRequested;
    }

    /** @return the script's variables at its end by their Rexx names ("A", "S.", "S.1"), in the interpreter's order */
    public Map<String, String> variables() {
        return variables;
    }

    /** @return the tokenised image, when kept, or null */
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
        write(err, line);
    }

    private void write(Writer writer, String line) {
        if (writer == null) {
            return;
        }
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
            return readLine(in);
        } catch (IOException e) {
            remember(new java.io.UncheckedIOException(e));
        } catch (Throwable t) {
            remember(t);
        }
        return null;
    }

    /**
     * The next line of {@code in} without its line end ("\n", or "\r\n"
     * from a reader other than a {@link BufferedReader}), or null at its
     * end; reads nothing beyond the line's end.
     */
    private static String readLine(Reader in) throws IOException {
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

    private void onVariable(String name, String value) {
        variables.put(name, value);
    }

    private void onImage(byte[] image) {
        imageOut = image;
    }

    private synchronized boolean onStart(long handle) {
        this.handle = handle;
        return haltRequested;
    }

    private synchronized void onEnd(int rc, String errorText, String parseText, boolean halted, int returnCode) {
        this.handle = 0;
        this.rc = rc;
        this.errorText = errorText;
        this.parseText = parseText;
        this.halted = halted;
        this.returnCode = returnCode;
    }

    private native String jniRun(RexxAndJava peer, String fileName, String source, String[] args, int options,
                                 byte[] image, String[] names, String[] values) throws BSFException;

    private static native void jniHalt(long handle);

    /**
     * Whether {@code source} has the label {@code name}, by the library's
     * scanner of Rexx source; see {@link RexxScripts#hasLabel}. The library
     * must be loaded.
     */
    static boolean hasLabel(String source, String name) {
        return jniHasLabel(source, name);
    }

    private static native boolean jniHasLabel(String source, String name);

    /**
     * A failed run: the Rexx error number, its text and line as the
     * interpreter reported them, whether it was halted, and as cause the
     * exception of the last {@code BSF} call that failed in the run.
     */
    public static final class Failure extends Exception {
        private static final long serialVersionUID = 1L;

        private final int errorNumber;
        private final int lineNumber;
        private final String errorMessage;
        private final String fileName;
        private final boolean halted;
        private final String interpreterText;
        private final String runName;
        private final int rc;
        private final String errorText;
        private final String parseText;
        private final boolean runHalted;

        Failure(RexxRun run) {
            super(RexxErrors.describe(run.fileName, run.rc, run.errorText, run.parseText, run.halted),
                    RexxErrors.cause(run.failedCall));
            RexxErrors.Parsed parsed = RexxErrors.parse(run.rc, run.parseText != null ? run.parseText : run.errorText);
            this.errorNumber = parsed.number;
            this.lineNumber = parsed.line;
            this.errorMessage = parsed.text;
            this.fileName = parsed.fileName != null ? parsed.fileName : run.fileName;
            this.halted = run.halted || run.isHaltRequested() && parsed.number == RexxErrors.HALT_ERROR;
            this.interpreterText = run.parseText != null ? run.parseText.strip() : run.errorText;
            this.runName = run.fileName;
            this.rc = run.rc;
            this.errorText = run.errorText;
            this.parseText = run.parseText;
            this.runHalted = run.halted;
        }

        /** @return the message with the script's lines counted from {@code firstLine} */
        public String getMessage(int firstLine) {
            return RexxErrors.describe(runName, rc, errorText, parseText, runHalted, firstLine);
        }

        /** @return the Rexx error number (4 for a halt), or 0 when unknown */
        public int getErrorNumber() {
            return errorNumber;
        }

        /** @return the line of the script the error is on, or -1 when unknown */
        public int getLineNumber() {
            return lineNumber;
        }

        /** @return the interpreter's text for the error, or null */
        public String getErrorMessage() {
            return errorMessage;
        }

        /** @return the script's name as the interpreter reported it */
        public String getFileName() {
            return fileName;
        }

        /** @return true when the run ended because it was halted */
        public boolean isHalted() {
            return halted;
        }

        /** @return the interpreter's own lines about the failure */
        public String getInterpreterText() {
            return interpreterText;
        }
    }
}
