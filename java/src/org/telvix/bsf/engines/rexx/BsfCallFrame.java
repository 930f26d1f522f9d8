package org.telvix.bsf.engines.rexx;

import java.lang.annotation.Native;
import java.nio.ByteBuffer;

import org.apache.bsf.BSFException;

/**
 * One native thread context's way into its peer's
 * {@link RexxAndJava#javaCallBSF}, made once per context by
 * {@link RexxAndJava#callFrame}. The library calls the method for the
 * call's number of arguments, {@code call0} to {@code call6}, on this
 * object with the context's peer and as many strings as the call has: the
 * context's buffer is a field, not a parameter. Each parameter of a call
 * from native code costs the VM work (pushing it, then resolving its
 * handle), and so does a static method, whose class the VM checks for
 * initialization on every call. The peer gets the same array as it would
 * from the library.
 *
 * <p>The frame holds no peer: the library may have to leave its reference
 * to the frame to the VM (when a thread that is not attached frees the
 * context), and a peer held by it would then keep its beans for good.
 *
 * <p>A short result comes back in {@code bytes} (see {@link #answer}), which
 * the library reads at once, where reading a Java string costs it several
 * JNI calls. The library makes a frame only while Java texts reach Rexx as
 * UTF-8, where ASCII characters are their own bytes.
 *
 * <p>A frame is used by its context's thread only. Should calls come
 * through it while another waits in {@code javaCallBSF} (a script that the
 * call starts normally gets a context, and a frame, of its own), the waiting
 * one writes its answer after theirs, and the library reads it before the
 * next call.
 */
final class BsfCallFrame {

    /**
     * Marks in byte 0 of {@code bytes}, and the header's size. The native
     * library reads them from the header that javac -h makes of this class.
     */
    @Native private static final byte RESULT_NONE = 0;
    @Native private static final byte RESULT_IN_BYTES = 1;
    @Native private static final int HEADER = 2;

    private final ByteBuffer bytes;

    /** @param bytes the context's buffer, a direct one over native memory */
    BsfCallFrame(ByteBuffer bytes) {
        this.bytes = bytes;
    }

    String call0(RexxAndJava peer) throws BSFException {
        return answer(peer.javaCallBSF(new String[0]));
    }

    String call1(RexxAndJava peer, String a0) throws BSFException {
        return answer(peer.javaCallBSF(new String[] {a0}));
    }

    String call2(RexxAndJava peer, String a0, String a1) throws BSFException {
        return answer(peer.javaCallBSF(new String[] {a0, a1}));
    }

    String call3(RexxAndJava peer, String a0, String a1, String a2) throws BSFException {
        return answer(peer.javaCallBSF(new String[] {a0, a1, a2}));
    }

    String call4(RexxAndJava peer, String a0, String a1, String a2, String a3)
            throws BSFException {
        return answer(peer.javaCallBSF(new String[] {a0, a1, a2, a3}));
    }

    String call5(RexxAndJava peer, String a0, String a1, String a2, String a3, String a4)
            throws BSFException {
        return answer(peer.javaCallBSF(new String[] {a0, a1, a2, a3, a4}));
    }

    String call6(RexxAndJava peer, String a0, String a1, String a2, String a3, String a4,
                 String a5) throws BSFException {
        return answer(peer.javaCallBSF(new String[] {a0, a1, a2, a3, a4, a5}));
    }

    /**
     * Hands {@code text} back: a text of at most {@code bytes.capacity() - 2}
     * ASCII characters other than NUL goes into {@code bytes} (byte 0 is
     * {@code 1}, byte 1 the length, the characters follow), no value as byte
     * 0 being {@code 0}; both return null. Any other text is returned as it
     * is, and the buffer then means nothing.
     *
     * @return null when the result is in {@code bytes}, else the result text
     */
    private String answer(String text) {
        if (text == null) {
            bytes.put(0, RESULT_NONE);
            return null;
        }
        int length = text.length();
        if (length > bytes.capacity() - HEADER) {
            return text;
        }
        for (int i = 0; i < length; ++i) {
            char c = text.charAt(i);
            if (c == 0 || c >= 0x80) {
                return text;
            }
            bytes.put(HEADER + i, (byte) c);
        }
        bytes.put(1, (byte) length);
        bytes.put(0, RESULT_IN_BYTES);
        return null;
    }
}
