package org.telvix.bsf.engines.rexx.host;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.telvix.bsf.engines.rexx.Java4Rexx;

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

    /** The library stays loaded when its loader is collected. */
    @Test
    void libraryOutlivesItsClassLoader() throws Exception {
        ChildJvm child = ChildJvm.run(LoaderHost.class, System.getProperty("kelvane.peer.classpath"),
                System.getProperty("kelvane.regina.library"), System.mapLibraryName(Java4Rexx.LIBRARY_NAME),
                System.getProperty("kelvane.filler.library"));
        assertEquals("first loader: 42 said\nsecond loader: 42 said\nexiting\n", child.out);
        assertEquals(0, child.exitCode);
        assertFalse(child.err.contains("fatal error"), child.err);
    }
}
