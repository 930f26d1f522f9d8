package org.telvix.bsf.engines.rexx;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertInstanceOf;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;

/** Runs with java.library.path pointing where the library is not. */
class Java4RexxTest {

    @Test
    void missingLibraryFailsLoudlyWithTheSearchedPath() {
        String expected = "cannot load the Kelvane library '" + System.mapLibraryName("Kelvane_OREXX")
                + "' from java.library.path=" + System.getProperty("java.library.path") + " (";
        for (Executable load : new Executable[] {Java4Rexx::loadLibrary, Java4Rexx::createInterface4Rexx}) {
            UnsatisfiedLinkError e = assertThrows(UnsatisfiedLinkError.class, load);
            assertEquals(expected, e.getMessage().substring(0, Math.min(expected.length(), e.getMessage().length())));
            assertInstanceOf(UnsatisfiedLinkError.class, e.getCause());
        }
        assertNull(Java4Rexx.rexxCreatedPeer());
    }

    /** Windows has Kelvane.dll, every other system libKelvane_OREXX.so. */
    @Test
    void theLibraryNameFollowsTheOperatingSystem() {
        String[][] rows = {
            {"Windows 11", "Kelvane"},
            {"Windows Server 2022", "Kelvane"},
            {"Linux", "Kelvane_OREXX"},
            {"Mac OS X", "Kelvane_OREXX"},
            {"", "Kelvane_OREXX"},
        };
        for (String[] row : rows) {
            assertEquals(row[1], Java4Rexx.libraryName(row[0]), row[0]);
        }
        assertEquals("Kelvane_OREXX", Java4Rexx.LIBRARY_NAME);
    }
}
