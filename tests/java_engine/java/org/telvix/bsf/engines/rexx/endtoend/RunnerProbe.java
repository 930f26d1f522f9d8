package org.telvix.bsf.engines.rexx.endtoend;

/** What a script calls through {@code BSF 'invokeStatic'} to tell the test which thread runs it, and with which loader. */
public final class RunnerProbe {

    /** The class name as Rexx scripts give it to {@code invokeStatic}. */
    public static final String NAME = RunnerProbe.class.getName();

    private RunnerProbe() {
    }

    /** @return the name of the thread the script runs on */
    public static String thread() {
        return Thread.currentThread().getName();
    }

    /** @return the name of that thread's context class loader, "none" without one */
    public static String loader() {
        ClassLoader loader = Thread.currentThread().getContextClassLoader();
        return loader == null ? "none" : String.valueOf(loader.getName());
    }
}
