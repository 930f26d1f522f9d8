package org.telvix.bsf.engines.rexx.endtoend;

/**
 * A Rexx program on a thread that Java did not create, attached with
 * {@code BsfAttachToTID} to a Java thread's context and holding the
 * attachment until {@link #finish}. One such thread at a time. Rexx scripts
 * call both methods through {@code BSF 'invokeStatic'}.
 */
public final class AttachedRexxThread {

    static {
        System.loadLibrary("kelvane_test_rexx_thread");
    }

    private AttachedRexxThread() {
    }

    /**
     * Starts the thread and waits until it has attached.
     *
     * @param tid the id of the thread to attach to, as {@code BsfGetTID}
     *        gives it
     * @return what {@code BsfAttachToTID} returned ("1" attached, "0" not)
     */
    public static native String start(String tid);

    /**
     * Lets the thread detach and end, and waits for it.
     *
     * @return the attach result and the {@code BsfDetach} result, blank
     *         separated
     */
    public static native String finish();
}
