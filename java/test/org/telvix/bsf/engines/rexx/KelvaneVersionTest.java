package org.telvix.bsf.engines.rexx;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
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

    @Test
    void theRunnerPrintsItForVersion() {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        PrintStream saved = System.out;
        System.setOut(new PrintStream(out, true, StandardCharsets.UTF_8));
        int code;
        try {
            code = RexxRunner.run(new String[] {"--version"});
        } finally {
            System.setOut(saved);
        }
        assertEquals(0, code);
        assertEquals("Kelvane " + KelvaneVersion.NUMBER + System.lineSeparator(),
                out.toString(StandardCharsets.UTF_8));
    }
}
