package org.telvix.bsf.engines.rexx.endtoend;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.concurrent.atomic.AtomicBoolean;

import org.apache.bsf.BSFException;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.telvix.bsf.engines.rexx.Java4Rexx;
import org.telvix.bsf.engines.rexx.RexxAndJava;
import org.telvix.bsf.engines.rexx.RexxRun;

/**
 * The parse errors of a run come from what the interpreter writes to the
 * standard error stream while it parses. Meanwhile the scripts of other
 * threads write their own error lines there: a run's failure tells its own
 * parse error, never theirs.
 */
class ParseErrorTextTest {

    @BeforeAll
    static void loadLibrary() {
        Java4Rexx.loadLibrary();
    }

    @Test
    void aParseErrorIsNotTakenFromAnotherThreadsFailure() throws Exception {
        AtomicBoolean done = new AtomicBoolean();
        RexxAndJava other = new RexxAndJava();
        Thread failing = new Thread(() -> {
            while (!done.get()) {
                assertThrows(BSFException.class, () -> other.jniRexxStart("other.rex", "x = 1 / 0", null));
            }
        });
        failing.start();
        try {
            RexxAndJava mine = new RexxAndJava();
            for (int i = 0; i < 1000; i++) {
                RexxRun.Failure failure = assertThrows(RexxRun.Failure.class,
                        () -> new RexxRun(mine, "mine.rex", "say 'parsed'\ndo\n").run());
                assertEquals(14, failure.getErrorNumber(), failure.getMessage());
                assertTrue(failure.getMessage().contains("\"mine.rex\""), failure.getMessage());
            }
        } finally {
            done.set(true);
            failing.join();
        }
    }
}
