package org.telvix.bsf.engines.rexx.endtoend;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CyclicBarrier;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;

import org.apache.bsf.BSFException;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.telvix.bsf.engines.rexx.Java4Rexx;
import org.telvix.bsf.engines.rexx.RexxAndJava;

/** Scripts on several Java threads at once, each with a peer of its own. */
class ConcurrencyTest {

    private static final int THREADS = 8;
    private static final int ROUNDS = 3;

    /** Calls its peer hundreds of times and reports the first wrong answer. */
    private static final String CALLS =
            "parse arg expected\n"
            + "do i = 1 to 300\n"
            + "  who = BSF('lookupBean', 'who')\n"
            + "  if who \\== expected then return 'call' i 'reached' who\n"
            + "  if BSF('invokeStatic', 'java.lang.Integer', 'parseInt', i) \\= i then return 'bad number' i\n"
            + "end\n"
            + "return 'ok'\n";

    /** Fails with trace lines that name its own peer. */
    private static final String FAILS =
            "parse arg expected\n"
            + "trace r\n"
            + "do i = 1 to 20; marker = expected; end\n"
            + "if marker then nop\n";

    @BeforeAll
    static void loadLibrary() {
        Java4Rexx.loadLibrary();
    }

    @Test
    void eachThreadReachesItsOwnPeerAndKeepsItsOwnTraceLines() throws Exception {
        CyclicBarrier start = new CyclicBarrier(THREADS);
        ExecutorService pool = Executors.newFixedThreadPool(THREADS);
        try {
            List<Future<List<String>>> outcomes = new ArrayList<>();
            for (int t = 0; t < THREADS; t++) {
                String name = "peer-" + t;
                RexxAndJava peer = NestedRuns.peer(name, new RexxAndJava());
                outcomes.add(pool.submit(() -> {
                    start.await();
                    List<String> seen = new ArrayList<>();
                    for (int round = 0; round < ROUNDS; round++) {
                        seen.add(peer.jniRexxStart("calls.rex", CALLS, new String[] {name}));
                        try {
                            peer.jniRexxStart("fails.rex", FAILS, new String[] {name});
                            seen.add("no failure");
                        } catch (BSFException e) {
                            seen.add(e.getMessage());
                        }
                    }
                    return seen;
                }));
            }
            for (int t = 0; t < THREADS; t++) {
                List<String> seen = outcomes.get(t).get();
                for (int round = 0; round < ROUNDS; round++) {
                    assertEquals("ok", seen.get(2 * round), "thread " + t);
                    String message = seen.get(2 * round + 1);
                    String[] lines = message.split("\n", -1);
                    assertEquals(3, lines.length, message);
                    assertEquals("       >V>   \"peer-" + t + "\"", lines[0], message);
                    assertTrue(lines[2].startsWith("Error 34 running \"fails.rex\", line 4"), message);
                }
            }
        } finally {
            pool.shutdownNow();
        }
    }
}
