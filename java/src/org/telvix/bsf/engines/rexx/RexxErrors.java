package org.telvix.bsf.engines.rexx;

import java.util.Arrays;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

import org.apache.bsf.BSFException;

/**
 * Reads the interpreter's error lines ("Error 41 running "x.rex", line 2:
 * Bad arithmetic conversion") into the error number, file, line and text
 * that the engines' exceptions carry, and words their messages.
 */
final class RexxErrors {

    /** The Rexx error of an untrapped HALT condition. */
    static final int HALT_ERROR = 4;

    /** The Rexx error that a failed external function call, such as one of {@code BSF}, raises. */
    static final int BSF_CALL_ERROR = 40;

    private static final Pattern MAIN_LINE = Pattern.compile(
            "Error (\\d+) running \"(.*?)\"(?:, line (\\d+))?: (.*)");
    /** A syntax error without a line names it in its detail line. */
    private static final Pattern DETAIL_LINE = Pattern.compile("Error \\d+\\.\\d+: .*?\\bat line (?:number )?(\\d+)\\b.*");
    /** The line with the subcode and its text: "Error 41.1: Non-numeric value ...". */
    private static final Pattern SUBCODE_LINE = Pattern.compile("Error (\\d+)\\.(\\d+): (.*)");

    private RexxErrors() {
    }

    /**
     * Initialises this class. A failed call is the first to need it, and one
     * that fails at the bottom of a deep recursion has no stack left for a
     * class's initialisation; a class whose initialisation failed stays
     * unusable for the rest of the VM's life. So the command layer calls this
     * while it is itself initialised, on a shallow stack.
     */
    static void initialise() {
    }

    /** What the interpreter said about a failure. */
    static final class Parsed {
        final int number;
        final String fileName;
        final int line;
        final String text;
        final int subcode;
        final String detail;

        Parsed(int number, String fileName, int line, String text, int subcode, String detail) {
            this.number = number;
            this.fileName = fileName;
            this.line = line;
            this.text = text;
            this.subcode = subcode;
            this.detail = detail;
        }
    }

    /**
     * @param rc what the interpreter's start returned: minus the error
     *        number for a Rexx error
     * @param lines the interpreter's lines, may be null
     */
    static Parsed parse(int rc, String lines) {
        int number = rc < 0 ? -rc : 0;
        String fileName = null;
        int line = -1;
        String text = null;
        int subcode = 0;
        String detail = null;
        if (lines != null) {
            for (String one : lines.split("\n")) {
                String trimmed = one.strip();
                Matcher main = MAIN_LINE.matcher(trimmed);
                if (main.matches()) {
                    number = Integer.parseInt(main.group(1));
                    fileName = main.group(2);
                    line = main.group(3) == null ? -1 : Integer.parseInt(main.group(3));
                    text = main.group(4);
                    continue;
                }
                Matcher sub = SUBCODE_LINE.matcher(trimmed);
                if (sub.matches() && Integer.parseInt(sub.group(1)) == number) {
                    subcode = Integer.parseInt(sub.group(2));
                    detail = sub.group(3);
                }
                Matcher lineOfDetail = DETAIL_LINE.matcher(trimmed);
                if (line < 0 && lineOfDetail.matches()) {
                    line = Integer.parseInt(lineOfDetail.group(1));
                }
            }
        }
        return new Parsed(number, fileName, line, text, subcode, detail);
    }

    /**
     * The message of a failed run: the error with its number, script and
     * line in one sentence, then the interpreter's own lines. The script's
     * lines are counted from {@code firstLine} (the line of a larger file
     * the script starts on; 0 or 1 leaves them). When the error is the one
     * that a failed {@code BSF} call raises, {@code failedCall}, the
     * sentence ends with that call's message, which names the Java
     * exception and its text.
     */
    static String describe(String fileName, int rc, String errorText, String parseText, boolean halted,
                           int firstLine, BSFException failedCall) {
        String lines = parseText != null ? parseText.strip() : errorText;
        Parsed parsed = parse(rc, lines);
        String name = parsed.fileName != null ? parsed.fileName : fileName;
        StringBuilder message = new StringBuilder();
        int line = parsed.line < 0 ? -1 : shift(parsed.line, firstLine);
        if (halted || parsed.number == HALT_ERROR) {
            message.append("the Rexx script ");
            if (name != null) {
                message.append('"').append(name).append("\" ");
            }
            message.append("was halted");
            if (line > 0) {
                message.append(" at line ").append(line);
            }
        } else {
            message.append("Rexx error ").append(parsed.number);
            if (name != null) {
                message.append(" in \"").append(name).append('"');
            }
            if (line > 0) {
                message.append(", line ").append(line);
            }
            if (parsed.text != null) {
                message.append(": ").append(parsed.text);
            }
            if (parsed.number == BSF_CALL_ERROR && failedCall != null) {
                message.append(": ").append(failedCall.getMessage());
            }
        }
        if (lines != null && !lines.isEmpty()) {
            message.append('\n').append(lines);
        }
        return message.toString();
    }

    static int shift(int line, int firstLine) {
        return firstLine > 1 ? line + firstLine - 1 : line;
    }

    /**
     * A {@code BSFException} whose target is also its cause, so that
     * {@code getCause} walks the whole chain (BSF's exception keeps its
     * target apart from the cause).
     */
    static BSFException bsfException(int reason, String message, Throwable target) {
        BSFException e = new BSFException(reason, message, target);
        if (target != null) {
            e.initCause(target);
        }
        // The trace starts where the caller made it, not here.
        StackTraceElement[] trace = e.getStackTrace();
        e.setStackTrace(Arrays.copyOfRange(trace, Math.min(1, trace.length), trace.length));
        return e;
    }

    /** The Java exception behind a failed {@code BSF} call: its target, else itself. */
    static Throwable cause(BSFException failedCall) {
        if (failedCall == null) {
            return null;
        }
        Throwable target = failedCall.getTargetException();
        return target != null ? target : failedCall;
    }
}
