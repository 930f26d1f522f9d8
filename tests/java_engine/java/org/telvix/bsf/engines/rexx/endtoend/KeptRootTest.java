package org.telvix.bsf.engines.rexx.endtoend;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.lang.ref.WeakReference;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;

import org.apache.bsf.BSFException;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.telvix.bsf.engines.rexx.Java4Rexx;
import org.telvix.bsf.engines.rexx.RexxAndJava;

/**
 * A thread keeps the context of its last script run for its next one. Each
 * run must still reach its own peer, run its own source under its own name,
 * and leave no peer alive once the program has let it go.
 */
class KeptRootTest {

    private static final String WHO = "return BSF('lookupBean', 'who')";

    /** A peer of another class than RexxAndJava. */
    static final class OtherPeer extends RexxAndJava {
    }

    @BeforeAll
    static void loadLibrary() {
        Java4Rexx.loadLibrary();
    }

    @Test
    void eachRunOnAThreadReachesItsOwnPeer() throws BSFException {
        RexxAndJava a = NestedRuns.peer("kept a", new RexxAndJava());
        RexxAndJava b = NestedRuns.peer("kept b", new RexxAndJava());
        RexxAndJava c = NestedRuns.peer("kept c", new OtherPeer());
        // Same peer again, another peer of the same class, of another class,
        // and back.
        RexxAndJava[] order = {a, a, b, c, a, c, c, b, a};
        String[] names = {"kept a", "kept a", "kept b", "kept c", "kept a", "kept c", "kept c", "kept b", "kept a"};
        for (int i = 0; i < order.length; i++) {
            assertEquals(names[i], order[i].jniRexxStart("who.rex", WHO, null), "run " + i);
        }
    }

    @Test
    void aRunNestedInAReusedContextReachesItsPeersInTurn() throws BSFException {
        RexxAndJava outer = NestedRuns.peer("outer", new RexxAndJava());
        NestedRuns.peer("inner", new RexxAndJava());
        String script = "a = BSF('lookupBean', 'who')\n"
                + "b = BSF('invokeStatic', '" + NestedRuns.NAME + "', 'run', 'inner', \"" + WHO + "\")\n"
                + "return a b BSF('lookupBean', 'who')\n";
        for (int i = 0; i < 3; i++) {
            assertEquals("outer inner outer", outer.jniRexxStart("nest.rex", script, null), "run " + i);
            assertEquals("inner", NestedRuns.run("inner", WHO));
        }
    }

    /** Makes a peer with a bean, runs a script on it and lets it go. */
    private static WeakReference<RexxAndJava> runOnAPeerAndDropIt() throws BSFException {
        RexxAndJava peer = new RexxAndJava();
        peer.getBeans().register("who", "dropped");
        assertEquals("dropped", peer.jniRexxStart("who.rex", WHO, null));
        return new WeakReference<>(peer);
    }

    @Test
    void theContextKeptAfterARunHoldsNoPeer() throws Exception {
        WeakReference<RexxAndJava> dropped = runOnAPeerAndDropIt();
        for (int i = 0; i < 100 && dropped.get() != null; i++) {
            System.gc();
            Thread.sleep(20);
        }
        assertNull(dropped.get(), "the thread's kept context keeps its last peer alive");
        // The next run, with the last peer gone, binds the new one.
        RexxAndJava next = NestedRuns.peer("after drop", new RexxAndJava());
        assertEquals("after drop", next.jniRexxStart("who.rex", WHO, null));
    }

    @Test
    void sourcesAndNamesAreNeverTakenForTheLastRunsOnes() throws BSFException {
        RexxAndJava rexx = NestedRuns.peer("texts", new RexxAndJava());
        String source = "parse source . . name; return name '1'";
        String[][] runs = {
            // name, source, expected result
            {"one.rex", source, "one.rex 1"},
            {"one.rex", source, "one.rex 1"},                                   // the very same strings
            {new String("one.rex"), new String(source), "one.rex 1"},             // equal copies
            {"two.rex", source, "two.rex 1"},                                   // another name
            {"two.rex", "parse source . . name; return name '2'", "two.rex 2"},   // same length, other text
            {"two.rex", "parse source . . name; return name '22'", "two.rex 22"}, // longer
            {"one.rex", source, "one.rex 1"},                                   // back to the first
        };
        for (String[] run : runs) {
            assertEquals(run[2], rexx.jniRexxStart(run[0], run[1], null), run[0] + ": " + run[1]);
        }
        // A refused source is refused every time and is not remembered in
        // place of the last one.
        String withNul = "return 1\u0000";
        for (int i = 0; i < 2; i++) {
            BSFException refused = assertThrows(BSFException.class, () -> rexx.jniRexxStart("nul.rex", withNul, null));
            assertTrue(refused.getMessage().contains("NUL"), refused.getMessage());
        }
        assertEquals("one.rex 1", rexx.jniRexxStart("one.rex", source, null));
        // A source without clauses gives no result, also when it ran before.
        for (int i = 0; i < 2; i++) {
            assertNull(rexx.jniRexxStart("empty.rex", "/* nothing */", null));
        }
    }

    @Test
    void oneCharacterResultsKeepTheirText() throws BSFException {
        RexxAndJava rexx = NestedRuns.peer("chars", new RexxAndJava());
        String script = "return arg(1)";
        for (String text : new String[] {"1", "0", "a", " ", "~", "1", "é", "10", ""}) {
            assertEquals(text, rexx.jniRexxStart("char.rex", script, new String[] {text}), "[" + text + "]");
        }
    }

    @Test
    void threadsThatEndAfterARunLeaveTheOthersWorking() throws Exception {
        RexxAndJava rexx = NestedRuns.peer("ending", new RexxAndJava());
        for (int round = 0; round < 3; round++) {
            ExecutorService threads = Executors.newFixedThreadPool(4);
            List<Future<String>> results = new ArrayList<>();
            for (int i = 0; i < 8; i++) {
                String expected = "ending " + i;
                results.add(threads.submit(() -> rexx.jniRexxStart("end.rex", WHO + " '" + expected.substring(7) + "'", null)));
            }
            for (int i = 0; i < results.size(); i++) {
                assertEquals("ending " + i, results.get(i).get());
            }
            threads.shutdown();
            assertTrue(threads.awaitTermination(1, java.util.concurrent.TimeUnit.MINUTES));
            // The contexts that the ended threads kept go with a later run.
            assertEquals("ending", rexx.jniRexxStart("who.rex", WHO, null));
        }
    }
}
