package org.telvix.bsf.engines.rexx.host;

import java.io.File;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * Runs a main class of this folder in a Java VM of its own, with the test
 * VM's class and library paths and -Xcheck:jni, for what ends or may crash
 * a process.
 */
final class ChildJvm {

    final int exitCode;
    final String out;
    final String err;

    private ChildJvm(int exitCode, String out, String err) {
        this.exitCode = exitCode;
        this.out = out;
        this.err = err;
    }

    static ChildJvm run(Class<?> mainClass, String... args) throws IOException, InterruptedException {
        List<String> command = new ArrayList<>(Arrays.asList(
                Path.of(System.getProperty("java.home"), "bin", "java").toString(),
                "-Xcheck:jni",
                "-Djava.library.path=" + System.getProperty("java.library.path"),
                "-cp", System.getProperty("java.class.path"),
                mainClass.getName()));
        command.addAll(Arrays.asList(args));
        File out = File.createTempFile("kelvane-child", ".out");
        File err = File.createTempFile("kelvane-child", ".err");
        try {
            Process process = new ProcessBuilder(command).redirectOutput(out).redirectError(err).start();
            int exitCode = process.waitFor();
            ChildJvm child = new ChildJvm(exitCode, Files.readString(out.toPath(), StandardCharsets.UTF_8),
                    Files.readString(err.toPath(), StandardCharsets.UTF_8));
            System.out.println("--- child " + mainClass.getSimpleName() + " " + String.join(" ", args)
                    + " exited " + exitCode + "\n--- stdout\n" + child.out + "--- stderr\n" + child.err + "---");
            return child;
        } finally {
            out.delete();
            err.delete();
        }
    }
}
