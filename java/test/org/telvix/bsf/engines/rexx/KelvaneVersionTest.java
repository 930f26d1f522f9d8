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
        assertEquals(0, runnerPrinting(out, "--version"));
        assertEquals("Kelvane " + KelvaneVersion.NUMBER + System.lineSeparator(),
                out.toString(StandardCharsets.UTF_8));
    }

    /** Help is asked for, not a script of that name: usage on standard output, code 0. */
    @Test
    void theRunnerPrintsUsageForHelp() {
        for (String option : new String[] {"--help", "-h"}) {
            ByteArrayOutputStream out = new ByteArrayOutputStream();
            assertEquals(0, runnerPrinting(out, option), option);
            String usage = out.toString(StandardCharsets.UTF_8);
            assertTrue(usage.startsWith("usage: java -jar kelvane.jar script.rex"), usage);
            assertTrue(usage.contains("--version"), usage);
        }
    }

    private static int runnerPrinting(ByteArrayOutputStream out, String... args) {
        PrintStream saved = System.out;
        System.setOut(new PrintStream(out, true, StandardCharsets.UTF_8));
        try {
            return RexxRunner.run(args);
        } finally {
            System.setOut(saved);
        }
    }
}
