package org.telvix.bench;

import org.telvix.bsf.engines.rexx.RexxAndJava;

/** The native references of the Rexx-loop driver, in kelvane_bench_reference. */
final class BenchReference {

    private BenchReference() {
    }

    /**
     * Makes {@code trivialPeer} the object that the Rexx functions RefCall and
     * RefUpcall call, and registers RefNop, RefCall and RefUpcall for the
     * calling thread.
     */
    static native void install(RexxAndJava trivialPeer);

    /**
     * Runs {@code source} {@code count} times through a bare RexxStart.
     *
     * @return the nanoseconds that took, or -1 when a run failed
     */
    static native long rexxStartLoop(String source, int count);

    /**
     * Runs {@code source} {@code count} times through a bare RexxStart of its
     * tokenised image, which one run makes first.
     *
     * @return the nanoseconds the runs of the image took, or -1 when a run failed
     */
    static native long rexxStartImageLoop(String source, int count);
}
