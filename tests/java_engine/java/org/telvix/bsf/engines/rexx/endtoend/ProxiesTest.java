package org.telvix.bsf.engines.rexx.endtoend;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.concurrent.atomic.AtomicReference;

import org.apache.bsf.BSFException;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.telvix.bsf.engines.rexx.RexxAndJava;

/** Rexx routines behind Java interfaces, run by real Regina from a Java-first program. */
class ProxiesTest {

    private static RexxAndJava outer;

    @BeforeAll
    static void loadLibrary() {
        outer = NestedRuns.loadWithOuterPeer();
    }

    private static final String BY_LENGTH = "'parse arg method, a, b;"
            + " if length(a) \\= length(b) then return sign(length(a) - length(b));"
            + " if a << b then return -1; return a >> b'";

    @Test
    void aTreeSetSortedByARexxComparatorCallsItAsNestedRuns() throws BSFException {
        String script = "order = BSF('createProxy', 'source', " + BY_LENGTH + ", 'java.util.Comparator')\n"
                + "words = BSF('registerBean', '', 'java.util.TreeSet', order)\n"
                + "do i = 1 to words(arg(1)); call BSF 'invoke', words, 'add', word(arg(1), i); end\n"
                + "first = BSF('invoke', words, 'first')\n"
                + "return BSF('invoke', words, 'toString') first BSF('invoke', order, 'compare', 'aa', 'b')";
        assertEquals("[fig, kiwi, pear, apple, banana] fig 1",
                outer.jniRexxStart("sort.rex", script, new String[] {"pear fig banana kiwi apple"}));
    }

    @Test
    void aProxyCalledOnAnotherJavaThreadRunsTheRoutineThere() throws Exception {
        String script = "return BSF('createProxy', 'source', 'return BsfGetTID() arg(1)',"
                + " 'java.util.function.Supplier')";
        String name = outer.jniRexxStart("make.rex", script, null);
        Object supplier = outer.getBeans().lookup(name);
        String here = outer.jniRexxStart("tid.rex", "return BsfGetTID()", null);
        AtomicReference<Object> seen = new AtomicReference<>();
        Thread other = new Thread(() -> seen.set(((java.util.function.Supplier<?>) supplier).get()));
        other.start();
        other.join();
        String[] answer = String.valueOf(seen.get()).split(" ");
        assertEquals("get", answer[1]);
        assertTrue(!answer[0].equals(here), "the routine ran on the calling thread " + answer[0]);
    }

    @Test
    void aNestedRoutineIsRefusedWhileAnotherRexxThreadIsAttached() throws BSFException {
        String holder = "'" + AttachedRexxThread.class.getName() + "'";
        String script = "call BsfShowErrorMessage 0\n"
                + "order = BSF('createProxy', 'source', " + BY_LENGTH + ", 'java.util.Comparator')\n"
                + "attached = BSF('invokeStatic', " + holder + ", 'start', BsfGetTID())\n"
                + "signal on syntax name refused\n"
                + "call BSF 'invoke', order, 'compare', 'a', 'b'\n"
                + "return 'not refused'\n"
                + "refused:\n"
                + "problem = BSF('lastException')\n"
                + "finished = BSF('invokeStatic', " + holder + ", 'finish')\n"
                + "after = BSF('invoke', order, 'compare', 'a', 'bb')\n"
                + "return attached BSF('invoke', BSF('invoke', problem, 'getClass'), 'getName')"
                + " finished after '|' BSF('invoke', problem, 'getMessage')";
        String[] outcome = outer.jniRexxStart("refused.rex", script, null).split(" \\| ", 2);
        assertEquals("1 java.lang.IllegalStateException 1 1 -1", outcome[0]);
        assertTrue(outcome[1].startsWith("the Rexx routine for compare failed: "), outcome[1]);
        assertTrue(outcome[1].contains("Illegal attempt to nest Rexx script invocations"), outcome[1]);
    }
}
