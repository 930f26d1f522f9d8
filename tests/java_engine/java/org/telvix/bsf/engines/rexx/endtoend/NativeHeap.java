package org.telvix.bsf.engines.rexx.endtoend;

/** The C heap of this process, as the C library counts it. */
final class NativeHeap {

    static {
        System.loadLibrary("kelvane_test_rexx_thread");
    }

    private NativeHeap() {
    }

    /** @return the bytes of the C heap that are allocated now */
    static native long bytesInUse();
}
