package org.telvix.bsf.engines.rexx.endtoend;

import javax.script.ScriptEngine;
import javax.script.ScriptException;

import org.telvix.bsf.engines.rexx.RexxEngine;

/**
 * What a script calls through {@code BSF 'invokeStatic'} to run another
 * script nested in that call, after halting the run it is in or not.
 */
public final class NestedHalts {

    /** The class name as Rexx scripts give it to {@code invokeStatic}. */
    public static final String NAME = NestedHalts.class.getName();

    static volatile RexxEngine outer;
    static volatile ScriptEngine inner;

    private NestedHalts() {
    }

    /** Runs {@code script} through the inner engine and returns its result. */
    public static String runInner(String script) throws ScriptException {
        return String.valueOf(inner.eval(script));
    }

    /** Halts the outer engine's runs, then runs a loop through the inner engine and returns its result. */
    public static String haltOuterThenRunInner() throws ScriptException {
        outer.halt();
        return String.valueOf(inner.eval("do i = 1 to 1000; end; return 'inner ran to' i"));
    }
}
