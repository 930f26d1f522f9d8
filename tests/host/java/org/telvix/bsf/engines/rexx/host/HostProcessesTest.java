package org.telvix.bsf.engines.rexx.host;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** Java first: what a host process sees of the library when it ends. */
class HostProcessesTest {

    /** The VM's handlers stay in force after Regina set up two threads. */
    @ParameterizedTest
    @CsvSource({"TERM, 143", "INT, 130", "HUP, 129"})
    void signalEndsTheProcessThroughTheVmShutdown(String signal, int exitCode) throws Exception {
        ChildJvm child = ChildJvm.run(SignalHost.class, signal);
        assertEquals("main thread: 42\nother thread: 2\nshutdown hook ran\n", child.out);
        assertEquals(exitCode, child.exitCode);
        assertFalse(child.err.contains("fatal error"), child.err);
    }

    /**
     * Class loaders that each load the Java side share the one library, run
     * at once, and are collected apart; the library stays loaded when the
     * loader that loaded it is collected.
     */
    @Test
    void classLoadersShareTheLibraryAndGoApart() throws Exception {
        ChildJvm child = ChildJvm.run(LoaderHost.class, System.getProperty("kelvane.peer.classpath"),
                System.getProperty("kelvane.regina.library"), System.getProperty("kelvane.library"),
                System.getProperty("kelvane.filler.library"));
        assertEquals("first loader met; second loader met\n"
                + "second loader: 42 said\nsecond loader: 42 said\nthird loader: 42 said\nexiting\n", child.out);
        assertEquals(0, child.exitCode);
        assertFalse(child.err.contains("fatal error"), child.err);
    }
}
