package org.telvix.bsf.engines.rexx;

/**
 * A Rexx error that ended a script run: the error number and subcode, the
 * interpreter's texts for both, the script's name and the line the error is
 * on, and whether the run was halted. The engines give it as the cause of
 * their {@code ScriptException} or {@code BSFException} when the script
 * failed on its own, not in a {@code BSF} call (whose Java exception is
 * then the cause).
 *
 * <p>Its stack trace begins with the script's Rexx call stack, one element
 * per active routine, innermost first: the routine's name ({@code <main>}
 * for the main program) as the method, {@code rexx} as the class, and the
 * script's name and line as the file and line; the Java frames from where
 * the run was entered follow.
 */
public class RexxException extends Exception {
    private static final long serialVersionUID = 1L;

    /** The class name that the Rexx elements of a stack trace carry. */
    public static final String FRAME_CLASS = "rexx";

    /** The method name of a Rexx element for the script's main program. */
    public static final String MAIN_FRAME = "<main>";

    private final int errorNumber;
    private final int subcode;
    private final String errorText;
    private final String detail;
    private final String fileName;
    private final int lineNumber;
    private final boolean halted;

    /**
     * @param message the message, as the engines word it
     * @param errorNumber the Rexx error number (4 for a halt), 0 when unknown
     * @param subcode the error's subcode (the 1 of "41.1"), 0 when none was reported
     * @param errorText the interpreter's text for the error number, or null
     * @param detail the interpreter's text for the subcode, or null
     * @param fileName the script's name, or null
     * @param lineNumber the line of the error, -1 when unknown
     * @param halted whether the run ended because it was halted
     * @param cause the Java exception behind the error, or null
     */
    public RexxException(String message, int errorNumber, int subcode, String errorText, String detail,
                         String fileName, int lineNumber, boolean halted, Throwable cause) {
        super(message, cause);
        this.errorNumber = errorNumber;
        this.subcode = subcode;
        this.errorText = errorText;
        this.detail = detail;
        this.fileName = fileName;
        this.lineNumber = lineNumber;
        this.halted = halted;
    }

    /** @return the Rexx error number (4 for a halt), or 0 when unknown */
    public int getErrorNumber() {
        return errorNumber;
    }

    /** @return the subcode of the error (1 for Error 41.1), or 0 when none was reported */
    public int getSubcode() {
        return subcode;
    }

    /** @return the interpreter's text for the error number, or null */
    public String getErrorText() {
        return errorText;
    }

    /** @return the interpreter's text for the subcode, or null */
    public String getDetail() {
        return detail;
    }

    /** @return the script's name as the interpreter reported it */
    public String getFileName() {
        return fileName;
    }

    /** @return the line of the script the error is on, or -1 when unknown */
    public int getLineNumber() {
        return lineNumber;
    }

    /** @return true when the run ended because it was halted */
    public boolean isHalted() {
        return halted;
    }
}
