package org.telvix.bsf.engines.rexx.endtoend;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/** {@code java -jar kelvane.jar script.rex args...}, each in a process of its own. */
class RunnerTest {

    @TempDir
    Path folder;

    @Test
    void exitCodesFollowTheScript() throws Exception {
        record Case(String source, List<String> args, int code, String stdout) { }
        for (Case c : List.of(
                new Case("parse arg words; say '[' || words || ']'; exit 7", List.of("one", "two"), 7, "[one two]"),
                new Case("return BSF('invokeStatic', 'java.lang.Math', 'max', 3, 4) + 1", List.of(), 5, ""),
                new Case("say 'fine'\nx = 1 + 'a'", List.of(), 256 - 41, "fine"),
                new Case("say 'never closed", List.of(), 256 - 6, ""),
                new Case("return 'text'", List.of(), 0, ""))) {
            Path script = folder.resolve("case.rex");
            Files.writeString(script, c.source);
            Process process = start(script, c.args);
            String out = new String(process.getInputStream().readAllBytes(), StandardCharsets.UTF_8).strip();
            String err = new String(process.getErrorStream().readAllBytes(), StandardCharsets.UTF_8);
            assertEquals(c.code, process.waitFor(), c.source + "\n" + err);
            assertEquals(c.stdout, out, c.source);
            assertTrue(!err.contains("WARNING in native method"), err);
        }
    }

    @Test
    void theScriptsBytesReachRexxAsTheyAre() throws Exception {
        // Latin-9 letters (not UTF-8) beside a UTF-8 one.
        byte[] letters = {(byte) 0xE9, (byte) 0xA4, (byte) 0xED, (byte) 0x9F, (byte) 0xBF};
        java.io.ByteArrayOutputStream source = new java.io.ByteArrayOutputStream();
        source.write("say c2x('".getBytes(StandardCharsets.US_ASCII));
        source.write(letters);
        source.write("')".getBytes(StandardCharsets.US_ASCII));
        Path script = folder.resolve("bytes.rex");
        Files.write(script, source.toByteArray());
        Process process = start(script, List.of());
        String out = new String(process.getInputStream().readAllBytes(), StandardCharsets.UTF_8).strip();
        assertEquals(0, process.waitFor());
        assertEquals("E9A4ED9FBF", out);
    }

    private static Process start(Path script, List<String> args) throws IOException {
        String java = ProcessHandle.current().info().command().orElse("java");
        List<String> command = new java.util.ArrayList<>(
                List.of(java, "-Xcheck:jni", "-jar", System.getProperty("kelvane.jar"), script.toString()));
        command.addAll(args);
        return new ProcessBuilder(command).redirectInput(ProcessBuilder.Redirect.PIPE).start();
    }
}
