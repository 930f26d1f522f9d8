package org.telvix.bsf.engines.rexx.endtoend;

import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;

import org.apache.bsf.BSFException;
import org.telvix.bsf.engines.rexx.Java4Rexx;
import org.telvix.bsf.engines.rexx.RexxAndJava;

/**
 * What Rexx scripts call through {@code BSF 'invokeStatic'} to start scripts
 * of their own from inside a script run: peers by name, and the outcomes
 * that the tests look at afterwards.
 */
public final class NestedRuns {

    /** The class name as Rexx scripts give it to {@code invokeStatic}. */
    public static final String NAME = NestedRuns.class.getName();

    private static final Map<String, RexxAndJava> PEERS = new ConcurrentHashMap<>();
    private static final List<String> FAILURES = new ArrayList<>();
    private static final List<String> MARKS = new ArrayList<>();

    private NestedRuns() {
    }

    /**
     * Makes {@code peer} known under {@code name}, with a bean "who" whose
     * text is the name, so that a script can tell which peer its
     * {@code BSF} calls reach.
     */
    static RexxAndJava peer(String name, RexxAndJava peer) {
        peer.getBeans().register("who", name);
        PEERS.put(name, peer);
        return peer;
    }

    /**
     * Loads the library and makes the peer "outer", on which a test runs its
     * own scripts, and a peer under each of {@code others} for the runs
     * nested in them.
     *
     * @return the peer "outer"
     */
    static RexxAndJava loadWithOuterPeer(String... others) {
        Java4Rexx.loadLibrary();
        RexxAndJava outer = peer("outer", new RexxAndJava());
        for (String name : others) {
            peer(name, new RexxAndJava());
        }
        return outer;
    }

    /** A Rexx expression for {@code text}; a literal cannot span lines. */
    static String quoted(String text) {
        return "'" + text.replace("'", "''").replace("\n", "' || '0a'x || '") + "'";
    }

    /** Forgets the recorded failures and marks. */
    static synchronized void clear() {
        FAILURES.clear();
        MARKS.clear();
    }

    static synchronized List<String> failures() {
        return new ArrayList<>(FAILURES);
    }

    static synchronized List<String> marks() {
        return new ArrayList<>(MARKS);
    }

    /** Runs {@code script} on the peer named {@code peer}; a failure propagates. */
    public static String run(String peer, String script) throws BSFException {
        return PEERS.get(peer).jniRexxStart("nested.rex", script, null);
    }

    /**
     * Runs {@code script} on the peer named {@code peer}, recording a
     * failure's message instead of propagating it.
     *
     * @return the script's result, or "failed"
     */
    public static String runRecordingFailure(String peer, String script) {
        try {
            return PEERS.get(peer).jniRexxStart("nested.rex", script, null);
        } catch (BSFException e) {
            synchronized (NestedRuns.class) {
                FAILURES.add(e.getMessage());
            }
            return "failed";
        }
    }

    /** Asks {@code times} times in a row; see {@link #runRecordingFailure}. */
    public static String runRecordingFailures(String peer, String script, int times) {
        StringBuilder outcomes = new StringBuilder();
        for (int i = 0; i < times; i++) {
            outcomes.append(i == 0 ? "" : " ").append(runRecordingFailure(peer, script));
        }
        return outcomes.toString();
    }

    /**
     * Runs a script on the peer named {@code peer} with an argument of
     * {@code length} characters, which the VM of the conversion test has no
     * room to convert.
     *
     * @return the script's result, or "out of memory"
     */
    public static String runWithHugeArgument(String peer, int length) throws BSFException {
        try {
            return PEERS.get(peer).jniRexxStart("huge.rex", "return arg()", new String[] {"a", "x".repeat(length)});
        } catch (OutOfMemoryError e) {
            return "out of memory";
        }
    }

    /** Records that a script got as far as calling this. */
    public static synchronized void mark(String text) {
        MARKS.add(text);
    }
}
