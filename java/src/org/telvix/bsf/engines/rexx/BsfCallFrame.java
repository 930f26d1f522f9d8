package org.telvix.bsf.engines.rexx;

import java.lang.annotation.Native;
import java.lang.reflect.Field;
import java.lang.reflect.Modifier;
import java.nio.ByteBuffer;

import jdk.jfr.FlightRecorder;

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
 * <p>The frame holds no peer, and no bean once the library has taken the
 * field site that named it: the library may have to leave its reference
 * to the frame to the VM (when a thread that is not attached frees the
 * context), and a peer held by it would then keep its beans for good.
 *
 * <p>A call that a loop makes again and again, the same texts each time,
 * the library may keep: it has {@code callN} keep the call's strings as a
 * memo ({@link #keepAs}), and from then on calls {@code memoN} with the
 * memo's index alone.
 *
 * <p>A short result comes back in {@code bytes} (see {@link #answer}), which
 * the library reads at once, where reading a Java string costs it several
 * JNI calls. The library makes a frame only while Java texts reach Rexx as
 * UTF-8, where ASCII characters are their own bytes.
 *
 * <p>A {@code getFieldValue} call of a field of a primitive whole-number
 * or boolean type may also leave a field site here ({@link #offerField}):
 * the bean, the field and the count of changes of the bean registry when
 * the bean was looked up. The library then reads that field itself for as
 * long as the same texts come and the count stays the same, without a call
 * into Java: a call into Java costs more than the whole command. Sites are
 * offered only where that is the same as calling the command: for a peer
 * whose {@code javaCallBSF} is {@link RexxAndJava}'s own, with a
 * stand-alone registry, no budget of Java calls, and while the flight
 * recorder has not been started (the library asks it too, on every call),
 * as every call then would make its event.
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
    /** The result is in {@code bytes}, and the call left a field site in the frame. */
    @Native private static final byte RESULT_WITH_FIELD_SITE = 2;
    @Native private static final int HEADER = 2;

    /** The kinds of field that a site reads, for the library: its type's JNI letter. */
    @Native private static final byte FIELD_INT = 'I';
    @Native private static final byte FIELD_LONG = 'J';
    @Native private static final byte FIELD_SHORT = 'S';
    @Native private static final byte FIELD_BYTE = 'B';
    @Native private static final byte FIELD_BOOLEAN = 'Z';

    /** How many calls the library keeps whole ({@code memoN}). */
    @Native static final int MEMOS = 8;

    private final ByteBuffer bytes;

    /*
     * The calls that the library keeps whole, by their strings: a loop sends
     * the same texts again and again, and passing an index costs the VM
     * less than passing the strings. The library sets keepAs just before a
     * call whose strings it wants kept under that index, and only then;
     * the call keeps them and clears it before anything else, so that no
     * call nested in it can take them for its own.
     */
    private final String[][] memos = new String[MEMOS][];
    private int keepAs = -1;

    /*
     * The field site of the last call that left one, until the library takes
     * it: it reads these fields when byte 0 says RESULT_WITH_FIELD_SITE, and
     * then clears siteBean, so that the frame keeps no bean. siteArgs is the
     * array of the call that offered it, so that a call nested in another
     * on the same frame cannot pass its site off as the outer one's.
     */
    private String[] siteArgs;
    private Object siteBean;
    private Field siteField;
    private ByteBuffer siteChanges;
    private long siteCount;
    private byte siteKind;

    /** The registry's counter and count of the last field read through this frame. */
    private ByteBuffer lastChanges;
    private long lastCount = -1;

    /** @param bytes the context's buffer, a direct one over native memory */
    BsfCallFrame(ByteBuffer bytes) {
        this.bytes = bytes;
    }

    String call0(RexxAndJava peer) throws BSFException {
        return run(peer, new String[0]);
    }

    String call1(RexxAndJava peer, String a0) throws BSFException {
        return run(peer, new String[] {a0});
    }

    String call2(RexxAndJava peer, String a0, String a1) throws BSFException {
        return run(peer, new String[] {a0, a1});
    }

    String call3(RexxAndJava peer, String a0, String a1, String a2) throws BSFException {
        return run(peer, new String[] {a0, a1, a2});
    }

    String call4(RexxAndJava peer, String a0, String a1, String a2, String a3)
            throws BSFException {
        return run(peer, new String[] {a0, a1, a2, a3});
    }

    String call5(RexxAndJava peer, String a0, String a1, String a2, String a3, String a4)
            throws BSFException {
        return run(peer, new String[] {a0, a1, a2, a3, a4});
    }

    String call6(RexxAndJava peer, String a0, String a1, String a2, String a3, String a4,
                 String a5) throws BSFException {
        return run(peer, new String[] {a0, a1, a2, a3, a4, a5});
    }

    /*
     * The call of N arguments that the library keeps as memo index: a fresh
     * array of the strings that callN was given when the library asked for
     * them to be kept (keepAs). One method for each count, as for the
     * calls, so that the VM compiles the calls of each count apart.
     */
    String memo0(RexxAndJava peer, int index) throws BSFException {
        return run(peer, memos[index].clone());
    }

    String memo1(RexxAndJava peer, int index) throws BSFException {
        return run(peer, memos[index].clone());
    }

    String memo2(RexxAndJava peer, int index) throws BSFException {
        return run(peer, memos[index].clone());
    }

    String memo3(RexxAndJava peer, int index) throws BSFException {
        return run(peer, memos[index].clone());
    }

    String memo4(RexxAndJava peer, int index) throws BSFException {
        return run(peer, memos[index].clone());
    }

    String memo5(RexxAndJava peer, int index) throws BSFException {
        return run(peer, memos[index].clone());
    }

    String memo6(RexxAndJava peer, int index) throws BSFException {
        return run(peer, memos[index].clone());
    }

    /**
     * Runs one call: keeps its strings first when the library asked for
     * that, then hands them to the peer and the answer back, with a field
     * site that the call left.
     */
    private String run(RexxAndJava peer, String[] args) throws BSFException {
        if (keepAs >= 0) {
            memos[keepAs] = args.clone();
            keepAs = -1;
        }
        String text = answer(peer.callFromFrame(args, this));
        if (siteArgs == args) {
            siteArgs = null;
            if (text == null && bytes.get(0) == RESULT_IN_BYTES) {
                bytes.put(0, RESULT_WITH_FIELD_SITE);
            } else {
                siteBean = null;
            }
        }
        return text;
    }

    /**
     * Leaves a field site for the call of {@code args}, which read
     * {@code field} of {@code bean} after looking the bean up while the
     * registry's {@code changes} held {@code count}, if the library can
     * read that field as the command does: an instance field, not
     * volatile, of a kind it knows, and the flight recorder not started.
     * A site is left only when the registry had not changed since the last
     * field read through this frame either, so that a loop that changes
     * its beans as it goes does not have the library take a site on every
     * call.
     */
    void offerField(String[] args, Object bean, Field field, ByteBuffer changes, long count) {
        boolean steady = changes == lastChanges && count == lastCount;
        lastChanges = changes;
        lastCount = count;
        byte kind = kindOf(field.getType());
        int modifiers = field.getModifiers();
        if (!steady || kind == 0 || Modifier.isStatic(modifiers) || Modifier.isVolatile(modifiers)
                || FlightRecorder.isInitialized()) {
            return;
        }
        siteArgs = args;
        siteBean = bean;
        siteField = field;
        siteChanges = changes;
        siteCount = count;
        siteKind = kind;
    }

    private static byte kindOf(Class<?> type) {
        if (type == int.class) {
            return FIELD_INT;
        }
        if (type == long.class) {
            return FIELD_LONG;
        }
        if (type == short.class) {
            return FIELD_SHORT;
        }
        if (type == byte.class) {
            return FIELD_BYTE;
        }
        return type == boolean.class ? FIELD_BOOLEAN : 0;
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
