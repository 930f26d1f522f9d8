package org.telvix.bsf.engines.rexx.endtoend;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import org.apache.bsf.BSFException;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.telvix.bsf.engines.rexx.Java4Rexx;
import org.telvix.bsf.engines.rexx.RexxAndJava;

/**
 * Script runs give back all native memory they take. Runs in a VM without
 * a JIT compiler, whose work would otherwise show in the C heap.
 */
class NativeMemoryTest {

    private static RexxAndJava rexx;

    @BeforeAll
    static void loadLibrary() {
        Java4Rexx.loadLibrary();
        rexx = new RexxAndJava();
    }

    private static String run(String name, String script) throws BSFException {
        return rexx.jniRexxStart(name, script, null);
    }

    /** One script run whose outcome the caller checks. */
    private interface Run {
        void once() throws Exception;
    }

    /**
     * Runs {@code run} many times and fails when the C heap grows by 100
     * bytes or more per run in every one of three rounds. Regina itself keeps
     * a few bytes of each run; a leaked name, source, result, tokenised
     * program or error text of the runs below is far bigger, and shows in
     * every round, where noise of the VM does not. Arguments are left out:
     * Regina keeps its own copy of every argument of every run.
     */
    private static void assertHeapSteady(Run run) throws Exception {
        for (int i = 0; i < 500; i++) {
            run.once();
        }
        int runs = 1000;
        long least = Long.MAX_VALUE;
        for (int round = 0; round < 3; round++) {
            long before = NativeHeap.bytesInUse();
            for (int i = 0; i < runs; i++) {
                run.once();
            }
            least = Math.min(least, (NativeHeap.bytesInUse() - before) / runs);
        }
        assertTrue(least < 100, "the C heap grew by " + least + " bytes per run");
    }

    private static final String LONG_NAME = "n".repeat(1000) + ".rex";
    private static final String PADDING = "/* " + "p".repeat(300) + " */\n";

    @Test
    void successfulRunsDoNotLeakNativeMemory() throws Exception {
        String script = PADDING + "return copies('r', 300)";
        assertHeapSteady(() -> assertEquals("r".repeat(300), run(LONG_NAME, script)));
    }

    @Test
    void failedRunsDoNotLeakNativeMemory() throws Exception {
        String script = PADDING + "trace r\nx = '" + "f".repeat(300) + "'\nif x then nop";
        assertHeapSteady(() -> assertThrows(BSFException.class, () -> run(LONG_NAME, script)));
    }
}
