package org.telvix.bsf.engines.rexx;

import java.util.List;
import java.util.StringJoiner;
import java.util.regex.Pattern;

import org.apache.bsf.BSFException;

/**
 * Builds the Rexx programs and argument texts with which {@link RexxEngine}
 * carries out BSF's {@code apply} and {@code call}. Everything a program
 * adds stays on its first line, so the line numbers in the interpreter's
 * messages are those of the caller's source.
 */
public final class RexxScripts {

    /** A Rexx simple symbol that can name a variable or a routine. */
    private static final Pattern SYMBOL = Pattern.compile("[A-Za-z_!?@#$][A-Za-z0-9_!?@#$]*");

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
        return names + body;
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
        if (!(name instanceof String) || !SYMBOL.matcher((String) name).matches()) {
            throw new BSFException(BSFException.REASON_INVALID_ARGUMENT,
                    "the " + what + " " + (name == null ? "null" : "'" + name + "'")
                            + " is not a Rexx symbol");
        }
        return (String) name;
    }
}
