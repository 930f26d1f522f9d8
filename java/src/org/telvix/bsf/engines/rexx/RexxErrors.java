package org.telvix.bsf.engines.rexx;

import java.util.Arrays;

import org.apache.bsf.BSFException;

/**
 * Reads the interpreter's error lines ("Error 41 running "x.rex", line 2:
 * Bad arithmetic conversion") into the error number, file, line and text
 * that the engines' exceptions carry, and words their messages.
 *
 * <p>The lines are read by hand, not with regular expressions: this class
 * is initialised as the command layer is, on the way to the first script
 * of a VM, where compiling a pattern costs more than the script.
 */
final class RexxErrors {

    /** The Rexx error of an untrapped HALT condition. */
    static final int HALT_ERROR = 4;

    /** The Rexx error that a failed external function call, such as one of {@code BSF}, raises. */
    static final int BSF_CALL_ERROR = 40;

    private RexxErrors() {
    }

    /**
     * Initialises this class, and the VM's classes that turn a stack into
     * the elements of a stack trace, which {@link #bsfException} takes. A
     * failed call is the first to need them, and one that fails at the
     * bottom of a deep recursion has no stack left for a class's
     * initialisation; a class whose initialisation failed stays unusable for
     * the rest of the VM's life, and with those of the VM no exception could
     * print its stack trace again. So the command layer calls this while it
     * is itself initialised, at the first call of a peer, which comes before
     * any recursion through calls; the first stack trace taken initialises
     * the VM's classes.
     */
    static void initialise() {
        new Throwable().getStackTrace();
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
                // Each kind of line below is one line of text: none holds a line break.
                if (hasLineBreak(trimmed)) {
                    continue;
                }
                String[] main = mainLine(trimmed);
                if (main != null) {
                    number = Integer.parseInt(main[0]);
                    fileName = main[1];
                    line = main[2] == null ? -1 : Integer.parseInt(main[2]);
                    text = main[3];
                    continue;
                }
                String[] sub = subcodeLine(trimmed);
                if (sub != null && Integer.parseInt(sub[0]) == number) {
                    subcode = Integer.parseInt(sub[1]);
                    detail = sub[2];
                }
                String lineOfDetail = line < 0 ? detailLine(trimmed) : null;
                if (lineOfDetail != null) {
                    line = Integer.parseInt(lineOfDetail);
                }
            }
        }
        return new Parsed(number, fileName, line, text, subcode, detail);
    }

    private static final String ERROR = "Error ";
    private static final String RUNNING = " running \"";
    private static final String LINE = ", line ";
    private static final String COLON = ": ";
    private static final String AT_LINE = "at line ";
    private static final String NUMBER = "number ";

    /**
     * The main line of an error, {@code Error N running "NAME", line L: TEXT}
     * (the line part may be missing): N, NAME, L or null, TEXT; null for
     * another line. A name may hold quotes, so it ends at the first quote
     * that the rest of the line fits after.
     */
    private static String[] mainLine(String s) {
        if (!s.startsWith(ERROR)) {
            return null;
        }
        int numberEnd = digitsEnd(s, ERROR.length());
        if (numberEnd == ERROR.length() || !s.startsWith(RUNNING, numberEnd)) {
            return null;
        }
        int nameStart = numberEnd + RUNNING.length();
        for (int quote = s.indexOf('"', nameStart); quote >= 0; quote = s.indexOf('"', quote + 1)) {
            int after = quote + 1;
            String lineNumber = null;
            int text = -1;
            if (s.startsWith(LINE, after)) {
                int digits = after + LINE.length();
                int digitsEnd = digitsEnd(s, digits);
                if (digitsEnd > digits && s.startsWith(COLON, digitsEnd)) {
                    lineNumber = s.substring(digits, digitsEnd);
                    text = digitsEnd + COLON.length();
                }
            }
            if (text < 0 && s.startsWith(COLON, after)) {
                text = after + COLON.length();
            }
            if (text >= 0) {
                return new String[] {s.substring(ERROR.length(), numberEnd), s.substring(nameStart, quote), lineNumber,
                    s.substring(text)};
            }
        }
        return null;
    }

    /**
     * The line with the subcode and its text, {@code Error N.S: TEXT}
     * ("Error 41.1: Non-numeric value ..."): N, S, TEXT; null for another
     * line.
     */
    private static String[] subcodeLine(String s) {
        int text = subcodeTextStart(s);
        if (text < 0) {
            return null;
        }
        int dot = s.indexOf('.', ERROR.length());
        return new String[] {s.substring(ERROR.length(), dot), s.substring(dot + 1, text - COLON.length()),
            s.substring(text)};
    }

    /** Where the text of a subcode line starts; -1 for another line. */
    private static int subcodeTextStart(String s) {
        if (!s.startsWith(ERROR)) {
            return -1;
        }
        int numberEnd = digitsEnd(s, ERROR.length());
        if (numberEnd == ERROR.length() || numberEnd == s.length() || s.charAt(numberEnd) != '.') {
            return -1;
        }
        int subcodeEnd = digitsEnd(s, numberEnd + 1);
        if (subcodeEnd == numberEnd + 1 || !s.startsWith(COLON, subcodeEnd)) {
            return -1;
        }
        return subcodeEnd + COLON.length();
    }

    /**
     * A syntax error without a line names it in its subcode line, as
     * "at line L" or "at line number L", the words standing apart: L, or
     * null when the line names none.
     */
    private static String detailLine(String s) {
        int text = subcodeTextStart(s);
        if (text < 0) {
            return null;
        }
        for (int at = s.indexOf(AT_LINE, text); at >= 0; at = s.indexOf(AT_LINE, at + 1)) {
            if (at > 0 && endsWord(s, at)) {
                continue;
            }
            int digits = at + AT_LINE.length();
            String found = s.startsWith(NUMBER, digits) ? wholeNumberAt(s, digits + NUMBER.length()) : null;
            if (found == null) {
                found = wholeNumberAt(s, digits);
            }
            if (found != null) {
                return found;
            }
        }
        return null;
    }

    /** The digits at {@code from} when they are not followed by more of a word; null otherwise. */
    private static String wholeNumberAt(String s, int from) {
        int end = digitsEnd(s, from);
        if (end == from) {
            return null;
        }
        if (end < s.length()) {
            int next = s.codePointAt(end);
            if (isWordCharacter(next) || Character.getType(next) == Character.NON_SPACING_MARK) {
                return null;
            }
        }
        return s.substring(from, end);
    }

    /**
     * Whether the character before {@code index} belongs to a word: a
     * letter, digit or underscore, or a combining mark that follows one.
     */
    private static boolean endsWord(String s, int index) {
        int before = s.codePointBefore(index);
        if (isWordCharacter(before)) {
            return true;
        }
        if (Character.getType(before) != Character.NON_SPACING_MARK) {
            return false;
        }
        for (int x = index - 1; x >= 0; x--) {
            int c = s.codePointAt(x);
            if (Character.isLetterOrDigit(c)) {
                return true;
            }
            if (Character.getType(c) != Character.NON_SPACING_MARK) {
                return false;
            }
        }
        return false;
    }

    private static boolean isWordCharacter(int c) {
        return c == '_' || Character.isLetterOrDigit(c);
    }

    /** The end of the run of ASCII digits at {@code from}. */
    private static int digitsEnd(String s, int from) {
        int end = from;
        while (end < s.length() && s.charAt(end) >= '0' && s.charAt(end) <= '9') {
            end++;
        }
        return end;
    }

    private static boolean hasLineBreak(String s) {
        for (int i = 0; i < s.length(); i++) {
            char c = s.charAt(i);
            if (c == '\n' || c == '\r' || c == '\u0085' || c == '\u2028' || c == '\u2029') {
                return true;
            }
        }
        return false;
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
