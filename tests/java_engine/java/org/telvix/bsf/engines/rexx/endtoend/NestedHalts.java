package org.telvix.bsf.engines.rexx.endtoend;

import javax.script.ScriptEngine;
import javax.script.ScriptException;

import org.telvix.bsf.engines.rexx.RexxEngine;

/**
 * What a script calls through {@code BSF 'invokeStatic'}: to run another
 * script nested in that call, after halting the run it is in or not, to
 * halt the run it is in as that run's last clause, and to tell a test that
 * it has trapped HALT.
 */
public final class NestedHalts {

    /** The class name as Rexx scripts give it to {@code invokeStatic}. */
    public static final String NAME = NestedHalts.class.getName();

    /** Signals that a script has trapped HALT and may now be halted. */
    private static final java.util.concurrent.Semaphore READY = new java.util.concurrent.Semaphore(0);

    static volatile RexxEngine outer;
    static volatile ScriptEngine inner;

    private NestedHalts() {
    }

    /** Called by a script once its {@code signal on halt} is in force. */
    public static void ready() {
        READY.release();
    }

    /** Waits until a script has called {@link #ready}. */
    static void awaitReady() throws InterruptedException {
        READY.acquire();
    }

    /** Runs {@code script} through the inner engine and returns its result. */
    public static String runInner(String script) throws ScriptException {
        return String.valueOf(inner.eval(script));
    }

    /** Halts the outer engine's runs; as a script's last clause, after the interpreter's last check. */
    public static String haltOuter() {
        outer.halt();
        return "late";
    }

    /** Runs a script of the outer engine that halts itself in its last clause, then another; both results. */
    public static String haltLateThenRunAgain() throws org.apache.bsf.BSFException {
        Object late = outer.eval("late.rex", 0, 0, "return BSF('invokeStatic', '" + NAME + "', 'haltOuter')");
        Object next = outer.eval("next.rex", 0, 0, "return 'next ran'");
        return late + ", " + next;
    }

    /** Halts the outer engine's runs, then runs a loop through the inner engine and returns its result. */
    public static String haltOuterThenRunInner() throws ScriptException {
        outer.halt();
        return String.valueOf(inner.eval("do i = 1 to 1000; end; return 'inner ran to' i"));
    }
}
