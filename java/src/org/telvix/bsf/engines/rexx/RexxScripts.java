package org.telvix.bsf.engines.rexx;

import java.util.List;
import java.util.Objects;
import java.util.StringJoiner;

import org.apache.bsf.BSFException;

/**
 * Builds the Rexx programs and argument texts with which {@link RexxEngine}
 * carries out BSF's {@code apply} and {@code call}. Everything a program
 * adds stays on its first line, so the line numbers in the interpreter's
 * messages are those of the caller's source.
 */
public final class RexxScripts {

    /**
     * Whether {@code text[start, end)} is a Rexx simple symbol that can name
     * a variable or a routine: a letter or one of {@code _!?@#$}, then any
     * of those or digits. Checked by hand rather than with a regular
     * expression: it runs for every binding of every run, and the first
     * compilation of a pattern would cost the first script of a fresh VM a
     * good part of its start.
     */
    static boolean isSymbol(String text, int start, int end) {
        if (start >= end || !isSymbolChar(text.charAt(start)) || isDigit(text.charAt(start))) {
            return false;
        }
        for (int i = start + 1; i < end; i++) {
            if (!isSymbolChar(text.charAt(i))) {
                return false;
            }
        }
        return true;
    }

    static boolean isSymbol(String text) {
        return isSymbol(text, 0, text.length());
    }

    private static boolean isDigit(char c) {
        return c >= '0' && c <= '9';
    }

    private static boolean isSymbolChar(char c) {
        return c >= 'A' && c <= 'Z' || c >= 'a' && c <= 'z' || isDigit(c)
                || c == '_' || c == '!' || c == '?' || c == '@' || c == '#' || c == '$';
    }

    private RexxScripts() {
    }

    /**
     * The program for {@code apply}: the function body, preceded by a
     * {@code parse arg} that assigns the arguments to the parameter names.
     *
     * @param parameterNames the names, in argument order; null or empty for
     *        none, in which case the body is the program
     * @param body the function body
     * @throws BSFException if a name is not a Rexx simple symbol
     */
    public static String withParameters(List<?> parameterNames, String body) throws BSFException {
        if (parameterNames == null || parameterNames.isEmpty()) {
            return body;
        }
        StringJoiner names = new StringJoiner(", ", "parse arg ", "; ");
        for (Object name : parameterNames) {
            names.add(symbol(name, "parameter name"));
        }
        return beforeFirstClause(names.toString(), body);
    }

    /**
     * The program for {@code call}: it calls the routine {@code name} with
     * the script's arguments, leaving out those that are null, and returns
     * the routine's result. The routine is a label of {@code source}, or,
     * without a source or such a label, a built-in or external function.
     *
     * @param name the routine's name
     * @param args the arguments as they will be passed to the script; null
     *        elements become omitted arguments
     * @param source Rexx source holding the routine, or null
     * @throws BSFException if the name is not a Rexx simple symbol
     */
    public static String routineCall(String name, String[] args, String source) throws BSFException {
        StringJoiner call = new StringJoiner(",", "return " + symbol(name, "routine name") + "(", ")");
        for (int i = 0; i < args.length; i++) {
            call.add(args[i] == null ? "" : "arg(" + (i + 1) + ")");
        }
        return source == null ? call.toString() : call + "; " + source;
    }

    /**
     * The program that calls the routine {@code name} of {@code source} with
     * the script's arguments (null elements left out) and returns its
     * result, or no result when the routine returns none. The call goes
     * before the source's first clause, on its first line, or on its second
     * when the first is a {@code #!} line, so that the line numbers in the
     * interpreter's messages stay those of the source.
     *
     * <p>A name that is no label of the source must be a built-in or an
     * external function: Regina would otherwise run it as a command of the
     * system's shell and call that a success, so such a call runs with that
     * fallback off and fails with Rexx error 43 (routine not found). The
     * source's own clauses never run then, so the option touches nothing
     * else.
     *
     * @throws BSFException if the name is not a Rexx simple symbol
     */
    public static String routineInvocation(String name, String[] args, String source) throws BSFException {
        StringJoiner call = new StringJoiner(",", "call " + symbol(name, "routine name") + " ", "");
        for (int i = 0; i < args.length; i++) {
            call.add(args[i] == null ? "" : "arg(" + (i + 1) + ")");
        }
        String prefix = (source == null || !hasLabel(source, name) ? "options NOEXT_COMMANDS_AS_FUNCS; " : "")
                + call + "; if symbol('RESULT') == 'VAR' then return result; return; ";
        return source == null ? prefix : beforeFirstClause(prefix, source);
    }

    /**
     * Whether {@code source} has the label {@code name} (case does not
     * matter): a symbol followed by a colon at the start of a clause,
     * outside comments and strings. An invocation of a routine that is not a
     * label would reach a built-in function, an external one or, in Regina,
     * a command of the system's shell.
     *
     * <p>The native library answers, by the same rules with which it tells
     * whether a script has a clause at all; it is loaded first if it is not
     * yet.
     *
     * @throws UnsatisfiedLinkError if the library cannot be loaded
     */
    public static boolean hasLabel(String source, String name) {
        Objects.requireNonNull(source, "source");
        if (name == null) {
            return false;
        }
        Java4Rexx.loadLibrary();
        return RexxRun.hasLabel(source, name);
    }

    /**
     * Puts {@code prefix} at the start of {@code source}'s first line, or of
     * its second when the first is a {@code #!} line that the interpreter
     * reads as a comment only at the very start.
     */
    public static String beforeFirstClause(String prefix, String source) {
        if (source.startsWith("#!")) {
            int end = source.indexOf('\n');
            return end < 0 ? source + "\n" + prefix : source.substring(0, end + 1) + prefix + source.substring(end + 1);
        }
        return prefix + source;
    }

    /**
     * Turns Java arguments into script arguments by the result rules of
     * {@link ResultFormatter}: objects that are not plain values are
     * registered in {@code beans} under fresh names, which the script gets.
     *
     * @param args the Java arguments, may be null
     * @return one text per argument, null for a null argument
     */
    public static String[] argumentTexts(List<?> args, BeanRegistry beans) {
        if (args == null) {
            return new String[0];
        }
        String[] texts = new String[args.size()];
        for (int i = 0; i < texts.length; i++) {
            texts[i] = ResultFormatter.format(args.get(i), beans);
        }
        return texts;
    }

    private static String symbol(Object name, String what) throws BSFException {
        if (!(name instanceof String) || !isSymbol((String) name)) {
            throw new BSFException(BSFException.REASON_INVALID_ARGUMENT,
                    "the " + what + " " + (name == null ? "null" : "'" + name + "'")
                            + " is not a Rexx symbol");
        }
        return (String) name;
    }
}
