package org.telvix.bsf.engines.rexx;

import java.util.List;
import java.util.stream.Collectors;

import javax.script.ScriptEngine;
import javax.script.ScriptEngineFactory;

/**
 * Announces the Rexx engine to {@code javax.script}: a
 * {@code ScriptEngineManager} finds it by the names "rexx" and "Rexx", the
 * extensions rex and rexx, and the MIME types text/x-rexx and
 * application/x-rexx.
 */
public final class RexxScriptEngineFactory implements ScriptEngineFactory {

    static final List<String> NAMES = List.of("rexx", "Rexx");
    static final List<String> EXTENSIONS = List.of("rex", "rexx");
    static final List<String> MIME_TYPES = List.of("text/x-rexx", "application/x-rexx");

    private volatile RexxAccessPolicy policy;

    /**
     * Sets the access policy of the engines this factory makes from now
     * on; null (the start) for the one the system property
     * {@value RexxAccessPolicy#PROPERTY} names when each is made.
     */
    public void setAccessPolicy(RexxAccessPolicy policy) {
        this.policy = policy;
    }

    /** @return the policy set with {@link #setAccessPolicy}, or null */
    public RexxAccessPolicy getAccessPolicy() {
        return policy;
    }

    @Override
    public String getEngineName() {
        return "Kelvane Rexx";
    }

    @Override
    public String getEngineVersion() {
        return KelvaneVersion.NUMBER;
    }

    @Override
    public List<String> getExtensions() {
        return EXTENSIONS;
    }

    @Override
    public List<String> getMimeTypes() {
        return MIME_TYPES;
    }

    @Override
    public List<String> getNames() {
        return NAMES;
    }

    @Override
    public String getLanguageName() {
        return "Rexx";
    }

    @Override
    public String getLanguageVersion() {
        return "Regina 3.6";
    }

    /**
     * Each run is independent: engines may be used from several threads at
     * once, and a script sees another thread's Bindings only as they were
     * when it started.
     */
    @Override
    public Object getParameter(String key) {
        switch (key) {
            case ScriptEngine.ENGINE:
                return getEngineName();
            case ScriptEngine.ENGINE_VERSION:
                return getEngineVersion();
            case ScriptEngine.NAME:
                return NAMES.get(0);
            case ScriptEngine.LANGUAGE:
                return getLanguageName();
            case ScriptEngine.LANGUAGE_VERSION:
                return getLanguageVersion();
            case "THREADING":
                return "MULTITHREADED";
            default:
                return null;
        }
    }

    @Override
    public String getMethodCallSyntax(String object, String method, String... args) {
        StringBuilder call = new StringBuilder("BSF('invoke', ").append(object).append(", '").append(method)
                .append('\'');
        for (String arg : args) {
            call.append(", ").append(arg);
        }
        return call.append(')').toString();
    }

    @Override
    public String getOutputStatement(String toDisplay) {
        return "say " + literal(toDisplay);
    }

    /**
     * A Rexx expression whose value is {@code text}: quoted runs of
     * characters, with line ends and other control characters, which a
     * Rexx string may not hold on one line, as hexadecimal strings between
     * them ("'one' || '0a'x || 'two'").
     */
    static String literal(String text) {
        StringBuilder expression = new StringBuilder();
        int i = 0;
        while (i < text.length() || expression.length() == 0) {
            if (expression.length() > 0) {
                expression.append(" || ");
            }
            int start = i;
            if (i < text.length() && isControl(text.charAt(i))) {
                expression.append('\'');
                for (; i < text.length() && isControl(text.charAt(i)); i++) {
                    expression.append(String.format("%02x", (int) text.charAt(i)));
                }
                expression.append("'x");
            } else {
                while (i < text.length() && !isControl(text.charAt(i))) {
                    i++;
                }
                expression.append('\'').append(text.substring(start, i).replace("'", "''")).append('\'');
            }
        }
        return expression.toString();
    }

    private static boolean isControl(char c) {
        return c < 0x20 || c == 0x7f;
    }

    @Override
    public String getProgram(String... statements) {
        return List.of(statements).stream().collect(Collectors.joining("\n"));
    }

    @Override
    public ScriptEngine getScriptEngine() {
        RexxAccessPolicy chosen = policy;
        return new RexxScriptEngine(this, chosen != null ? chosen : RexxAccessPolicy.fromSystemProperty());
    }
}
