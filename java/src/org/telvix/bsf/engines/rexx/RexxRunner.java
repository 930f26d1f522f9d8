package org.telvix.bsf.engines.rexx;

import java.io.File;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.CharBuffer;
import java.nio.charset.Charset;
import java.nio.charset.CharsetDecoder;
import java.nio.charset.CoderResult;
import java.nio.charset.CodingErrorAction;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;

import org.apache.bsf.BSFException;

/**
 * Runs a Rexx script from the command line, as the jar's main class:
 *
 * <pre>
 * java -jar kelvane.jar script.rex [words...]
 * java -jar kelvane.jar --version
 * java -jar kelvane.jar --help     (or -h)
 * </pre>
 *
 * <p>The script gets the words as one argument string, as a command does,
 * and can call Java through {@code BSF}. SAY, PULL and the interpreter's
 * messages use the process's standard streams. The process exits with the
 * script's {@code exit} or {@code return} code when that is a whole number
 * (else 0); after a Rexx error it exits, as Regina does, with the error
 * number negated, modulo 256 (Error 41 gives 215). The native library is
 * loaded from the jar's folder when it is there, else from
 * {@code java.library.path} or the installation's library folder, with any
 * Java 17 or later.
 */
public final class RexxRunner {

    private static final String USAGE = String.join(System.lineSeparator(),
            "usage: java -jar kelvane.jar script.rex [arguments...]",
            "       java -jar kelvane.jar --version",
            "       java -jar kelvane.jar --help",
            "Runs the Rexx script with the arguments as its argument string; the",
            "script reaches Java through BSF. The exit code is the script's.", "");

    private RexxRunner() {
    }

    public static void main(String[] args) {
        System.exit(run(args));
    }

    /** Runs as {@link #main} does and returns the exit code instead of exiting. */
    static int run(String[] args) {
        if (args.length == 0) {
            System.err.print(USAGE);
            return 2;
        }
        if (args.length == 1 && args[0].equals("--version")) {
            System.out.println(KelvaneVersion.report());
            return 0;
        }
        if (args.length == 1 && (args[0].equals("--help") || args[0].equals("-h"))) {
            System.out.print(USAGE);
            return 0;
        }
        Path script = Path.of(args[0]).toAbsolutePath();
        String source;
        try {
            source = rexxText(Files.readAllBytes(script));
        } catch (IOException e) {
            System.err.println("RexxRunner: cannot read " + script + ": " + e);
            return 2;
        }
        try {
            loadLibrary();
        } catch (UnsatisfiedLinkError e) {
            System.err.println("RexxRunner: " + e.getMessage());
            return 2;
        }
        String words = String.join(" ", java.util.Arrays.asList(args).subList(1, args.length));
        RexxRun run = new RexxRun(new RexxAndJava(), script.toString(), source).arguments(words).asCommand();
        try {
            return exitCode(RexxThreads.execute(run, null));
        } catch (RexxRun.Failure e) {
            // The interpreter has told standard error already.
            if (e.getErrorNumber() == 0) {
                System.err.println(e.getMessage());
                return 1;
            }
            return -e.getErrorNumber() & 0xff;
        } catch (BSFException e) {
            System.err.println("RexxRunner: " + e.getMessage());
            return 1;
        }
    }

    /**
     * The file's bytes as the Java text that the library's codec turns back
     * into exactly these bytes: under a UTF-8 or US-ASCII default charset,
     * UTF-8 with each byte outside well-formed UTF-8 as the lone surrogate
     * U+DC00 plus the byte; under any other, the default charset's reading.
     */
    static String rexxText(byte[] bytes) {
        Charset charset = Charset.defaultCharset();
        if (!charset.equals(StandardCharsets.UTF_8) && !charset.equals(StandardCharsets.US_ASCII)) {
            return new String(bytes, charset);
        }
        CharsetDecoder decoder = StandardCharsets.UTF_8.newDecoder()
                .onMalformedInput(CodingErrorAction.REPORT)
                .onUnmappableCharacter(CodingErrorAction.REPORT);
        ByteBuffer in = ByteBuffer.wrap(bytes);
        CharBuffer out = CharBuffer.allocate(bytes.length);
        while (true) {
            CoderResult result = decoder.decode(in, out, true);
            if (result.isUnderflow()) {
                break;
            }
            for (int i = 0; i < result.length(); i++) {
                out.put((char) (0xDC00 + (in.get() & 0xff)));
            }
        }
        decoder.flush(out);
        return out.flip().toString();
    }

    static int exitCode(String result) {
        if (result == null) {
            return 0;
        }
        try {
            return Integer.parseInt(result.strip());
        } catch (NumberFormatException e) {
            return 0;
        }
    }

    /** The library next to the jar, else where {@link Java4Rexx#loadLibrary()} finds it. */
    private static void loadLibrary() {
        File beside = Java4Rexx.besideJar();
        if (beside != null && beside.isFile()) {
            Java4Rexx.loadLibrary(beside.getAbsolutePath());
        } else {
            Java4Rexx.loadLibrary();
        }
    }
}
