package org.telvix.bsf.engines.rexx.endtoend;

import static org.junit.jupiter.api.Assertions.assertEquals;

import org.apache.bsf.BSFException;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.telvix.bsf.engines.rexx.Java4Rexx;
import org.telvix.bsf.engines.rexx.RexxAndJava;

/**
 * A loop's calls that the library keeps whole and then sends as the index
 * of their kept strings: calls whose texts run together alike but are split
 * otherwise, or differ only in an omitted argument, each reach Java with
 * their own arguments, round after round (texts with a NUL too), and so do
 * they for a peer that changes the array it is given.
 */
class CallMemoTest {

    /** Shows the arguments it was called with. */
    public static final class Joiner {
        public String join(String a, String b) {
            return a + "|" + b;
        }
    }

    /** A peer that spoils each array after its call, as a peer may. */
    static final class SpoilingPeer extends RexxAndJava {
        @Override
        public String javaCallBSF(String[] args) throws BSFException {
            String answer = super.javaCallBSF(args);
            java.util.Arrays.fill(args, "spoilt");
            return answer;
        }
    }

    @BeforeAll
    static void loadLibrary() {
        Java4Rexx.loadLibrary();
    }

    private static final String LOOP = "call BSF 'registerBean', 'j', '" + Joiner.class.getName() + "'\n"
            + "do i = 1 to 200\n"
            + "  a = BSF('invoke', 'j', 'join', 'ab', 'c')\n"
            + "  b = BSF('invoke', 'j', 'join', 'a', 'bc')\n"
            + "  c = BSF('invoke', 'j', 'join', , 'c')\n"
            + "  d = BSF('invoke', 'j', 'join', '', 'c')\n"
            + "  e = BSF('invoke', 'j', 'join', 'c', '')\n"
            + "  f = BSF('invoke', 'j', 'join', i, i + 1)\n"
            + "  g = BSF('invoke', 'j', 'join', 'a' || '00'x, 'c')\n"
            + "  h = BSF('invoke', 'j', 'join', 'a', 'c')\n"
            + "  got = a b c d e f c2x(g) h\n"
            + "  if got \\== 'ab|c a|bc null|c |c c|' i'|'i + 1 c2x('a' || '00'x || '|c') 'a|c' then\n"
            + "    return 'round' i 'got' got\n"
            + "end\n"
            + "return 'ok'\n";

    @Test
    void eachKeptCallReachesJavaWithItsOwnArguments() throws BSFException {
        for (RexxAndJava peer : new RexxAndJava[] {new RexxAndJava(), new SpoilingPeer()}) {
            assertEquals("ok", peer.jniRexxStart("memos.rex", LOOP, null), peer.getClass().getName());
        }
    }
}
