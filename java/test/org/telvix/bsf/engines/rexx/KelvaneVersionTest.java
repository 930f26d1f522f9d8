package org.telvix.bsf.engines.rexx;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.util.jar.Attributes;
import java.util.jar.JarFile;

import org.junit.jupiter.api.Test;

/** The release's version is one number wherever it is reported. */
class KelvaneVersionTest {

    @Test
    void theJarTheClassAndTheEngineTellTheSameVersion() throws IOException {
        assertTrue(KelvaneVersion.NUMBER.matches("[0-9]+\\.[0-9]+\\.[0-9]+"), KelvaneVersion.NUMBER);
        try (JarFile jar = new JarFile(System.getProperty("kelvane.jar"))) {
            Attributes main = jar.getManifest().getMainAttributes();
            assertEquals(KelvaneVersion.NUMBER, main.getValue("Implementation-Version"));
            assertEquals("ALL-UNNAMED", main.getValue("Enable-Native-Access"));
        }
        assertEquals(KelvaneVersion.NUMBER, new RexxScriptEngineFactory().getEngineVersion());
        assertEquals("Kelvane " + KelvaneVersion.NUMBER, KelvaneVersion.report());
    }
}
