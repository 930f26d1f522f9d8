package org.telvix.bsf.engines.rexx.endtoend;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

import org.apache.bsf.BSFException;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.telvix.bsf.engines.rexx.RexxAndJava;

/**
 * A nested run is refused while another Rexx thread is attached through the
 * thread's context: the refusal carries a dump of the registry, and nothing
 * of the nested script runs.
 */
class RefusedNestingTest {

    private static final String HEADING = "Kelvane: \n...jniRexxStart(): Illegal attempt to nest Rexx script "
            + "invocations via BSF (more than one Rexx thread (2) active on nested invocation: -> panic).";

    private static final Pattern NODE_LINE = Pattern.compile(
            "        # (..): node=\\[(\\S+)\\] tid=\\[(\\d+)\\], counter=\\[(-?\\d+)\\], "
            + "jrst=\\[(\\S+)/(\\S+)::(\\S+)\\] \\(jrst->dependent=\\[(\\S+)\\]\\), next=\\[(\\S+)\\]\n");

    private static RexxAndJava outer;

    @BeforeAll
    static void loadLibrary() {
        outer = NestedRuns.loadWithOuterPeer("fresh");
    }

    /** One node line of a dump. */
    private record Node(String number, String node, String tid, int counter, String jrst,
                        String dependent, String next) {
    }

    /** The node lines of a refusal message, which must start with the heading. */
    private static List<Node> nodesOf(String message) {
        String header = "    [" + HEADING + "]:\n";
        assertTrue(message.startsWith(header), message);
        Matcher m = NODE_LINE.matcher(message);
        int at = header.length();
        List<Node> nodes = new ArrayList<>();
        while (at < message.length()) {
            assertTrue(m.find(at) && m.start() == at, "not a node line at " + at + ":\n" + message);
            nodes.add(new Node(m.group(1), m.group(2), m.group(3), Integer.parseInt(m.group(4)),
                    m.group(5), m.group(8), m.group(9)));
            at = m.end();
        }
        return nodes;
    }

    @Test
    void nestingIsRefusedWhileARexxThreadIsAttached() throws BSFException {
        NestedRuns.clear();
        String nested = "'" + NestedRuns.NAME + "'";
        String holder = "'" + AttachedRexxThread.class.getName() + "'";
        String refused = "'" + ("call BSF 'invokeStatic', " + nested + ", 'mark', 'ran'").replace("'", "''") + "'";
        String script = "tid = BsfGetTID()\n"
                + "attached = BSF('invokeStatic', " + holder + ", 'start', tid)\n"
                + "twice = BSF('invokeStatic', " + nested + ", 'runRecordingFailures', 'fresh', " + refused
                + ", 2)\n"
                + "once = BSF('invokeStatic', " + nested + ", 'runRecordingFailure', 'fresh', " + refused + ")\n"
                + "finished = BSF('invokeStatic', " + holder + ", 'finish')\n"
                + "after = BSF('invokeStatic', " + nested + ", 'run', 'fresh', 'return ''allowed again''')\n"
                + "return tid '|' attached '|' twice '|' once '|' finished '|' after '|' BSF('lookupBean', 'who')\n";

        String[] outcome = outer.jniRexxStart("outer.rex", script, null).split(" \\| ", -1);
        String outerTid = outcome[0];
        assertEquals(List.of("1", "failed failed", "failed", "1 1", "allowed again", "outer"),
                List.of(outcome).subList(1, outcome.length));
        assertEquals(List.of(), NestedRuns.marks(), "a refused script ran");

        // Each refusal shows the holder's dependent node at the head and the
        // outer run's root after it. The root's counter keeps the raise of
        // each refused attempt: its BSF call and the attempt each add 1, and
        // only the BSF call gives its 1 back.
        List<String> failures = NestedRuns.failures();
        assertEquals(3, failures.size());
        int[] rootCounters = {3, 4, 5};
        for (int i = 0; i < failures.size(); i++) {
            List<Node> nodes = nodesOf(failures.get(i));
            assertEquals(2, nodes.size(), failures.get(i));
            Node dependent = nodes.get(0);
            Node root = nodes.get(1);
            assertEquals(" 1", dependent.number());
            assertEquals(" 2", root.number());
            assertNotEquals(outerTid, dependent.tid());
            assertEquals(1, dependent.counter());
            assertEquals(root.jrst(), dependent.dependent());
            assertEquals(root.node(), dependent.next());
            assertEquals(outerTid, root.tid());
            assertEquals(rootCounters[i], root.counter(), failures.get(i));
            assertEquals("(nil)", root.dependent());
            assertEquals("(nil)", root.next());
        }
    }
}
