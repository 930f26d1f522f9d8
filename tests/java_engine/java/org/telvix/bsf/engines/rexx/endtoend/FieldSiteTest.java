package org.telvix.bsf.engines.rexx.endtoend;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.concurrent.atomic.AtomicInteger;

import jdk.jfr.Recording;
import jdk.jfr.consumer.RecordedEvent;
import jdk.jfr.consumer.RecordingFile;

import org.apache.bsf.BSFException;
import org.apache.bsf.BSFManager;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.MethodOrderer;
import org.junit.jupiter.api.Order;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestMethodOrder;
import org.telvix.bsf.engines.rexx.Java4Rexx;
import org.telvix.bsf.engines.rexx.RexxAccessPolicy;
import org.telvix.bsf.engines.rexx.RexxAndJava;
import org.telvix.bsf.engines.rexx.RexxRun;

/**
 * A loop that reads one field of one bean: after some calls the library
 * reads the field itself, without calling Java, for as long as the name
 * still refers to that bean. Each loop here reads far more often than it
 * takes the library to begin doing so, and then changes what the call
 * should see: the bean behind the name (from the loop itself, from another
 * thread, through a manager), the field's value, or whether the flight
 * recorder is running. Every call must answer as a call into Java would.
 * The recorder's case runs last, since a started recorder stays so for the
 * whole VM and its calls then all go to Java.
 */
@TestMethodOrder(MethodOrderer.OrderAnnotation.class)
class FieldSiteTest {

    /** A bean of every kind of field that the library reads itself, and one it does not. */
    public static final class Holder {
        public int count;
        public long big = Long.MIN_VALUE;
        public short small = Short.MIN_VALUE;
        public byte tiny = -128;
        public boolean flag = true;
        public boolean off;
        public volatile int watched = 3;
        public double ratio = 0.5;

        public Holder() {
        }

        public Holder(int count) {
            this.count = count;
        }

        public void bump() {
            count++;
        }
    }

    /** Puts a new Holder under a name of a peer's registry from a thread of its own. */
    public static final class Swapper {
        private final RexxAndJava peer;

        public Swapper(RexxAndJava peer) {
            this.peer = peer;
        }

        public void swap(String name, int count) throws InterruptedException {
            Thread other = new Thread(() -> peer.getBeans().register(name, new Holder(count)));
            other.start();
            other.join();
        }

        public void drop(String name) throws InterruptedException {
            Thread other = new Thread(() -> peer.getBeans().unregister(name));
            other.start();
            other.join();
        }
    }

    /** Declares a new Holder under a name of a manager. */
    public static final class Declarer {
        private final BSFManager manager;

        public Declarer(BSFManager manager) {
            this.manager = manager;
        }

        public void declare(String name, int count) throws BSFException {
            manager.declareBean(name, new Holder(count), Holder.class);
        }
    }

    private static final String HOLDER = Holder.class.getName();

    /** Far more calls than the library makes before it reads a field itself. */
    private static final int CALLS = 200;

    @BeforeAll
    static void loadLibrary() {
        Java4Rexx.loadLibrary();
    }

    /**
     * Runs a loop of CALLS rounds: `before` (with `i` the round), then the
     * read of `field` of bean `h`, which must equal `expected` (a Rexx
     * expression of `i`), then `after`.
     */
    private static String loop(RexxAndJava peer, String before, String field, String expected,
                               String after) throws BSFException {
        return peer.jniRexxStart("sites.rex", program(before, field, expected, after), null);
    }

    private static String program(String before, String field, String expected, String after) {
        return "call BSF 'registerBean', 'h', '" + HOLDER + "'\n"
                + "do i = 1 to " + CALLS + "\n"
                + "  " + before + "\n"
                + "  x = BSF('getFieldValue', 'h', '" + field + "')\n"
                + "  if x \\== " + expected + " then return 'round' i 'read' x 'not' " + expected + "\n"
                + "  " + after + "\n"
                + "end\n"
                + "return 'ok'\n";
    }

    @Test
    @Order(1)
    void eachKindReadsAsJavaFormatsIt() throws BSFException {
        String[][] cases = {
            {"count", "0"},
            {"big", "'-9223372036854775808'"},
            {"small", "-32768"},
            {"tiny", "-128"},
            {"flag", "1"},
            {"off", "0"},
            {"watched", "3"},
            {"ratio", "0.5"},
        };
        RexxAndJava peer = new RexxAndJava();
        for (String[] c : cases) {
            assertEquals("ok", loop(peer, "nop", c[0], c[1], "nop"), c[0]);
        }
    }

    @Test
    @Order(2)
    void aChangedValueOrBeanIsReadAsItIsNow() throws BSFException {
        RexxAndJava peer = new RexxAndJava();
        peer.getBeans().register("swapper", new Swapper(peer));
        String[][] cases = {
            // before the read, what it must give, after the read
            {"call BSF 'invoke', 'h', 'bump'", "i", "nop"},
            {"call BSF 'setFieldValue', 'h', 'count', i * 7", "i * 7", "nop"},
            {"call BSF 'registerBean', 'h', '" + HOLDER + "', i", "i", "nop"},
            {"call BSF 'invoke', 'h', 'bump'", "i", "if BSF('getFieldValue', 'h', 'flag') \\== 1 then return 'flag'"},
            {"if i = 100 then call BSF 'registerBean', 'h', '" + HOLDER + "', 42", "(i >= 100) * 42", "nop"},
            {"if i // 50 = 0 then call BSF 'invoke', 'swapper', 'swap', 'h', i", "(i % 50) * 50", "nop"},
            {"if i = 120 then do; call BSF 'unregisterBean', 'h'; call BSF 'registerBean', 'h', '" + HOLDER
                    + "', 5; end", "(i >= 120) * 5", "nop"},
        };
        for (String[] c : cases) {
            assertEquals("ok", loop(peer, c[0], "count", c[1], c[2]), c[0] + " / " + c[2]);
        }
    }

    @Test
    @Order(3)
    void aBeanThatIsGoneFailsTheCall() throws BSFException {
        RexxAndJava peer = new RexxAndJava();
        peer.getBeans().register("swapper", new Swapper(peer));
        for (String drop : List.of("call BSF 'unregisterBean', 'h'", "call BSF 'invoke', 'swapper', 'drop', 'h'")) {
            String program = "call BSF 'registerBean', 'h', '" + HOLDER + "'\n"
                    + "do i = 1 to " + CALLS + "; x = BSF('getFieldValue', 'h', 'count'); end\n"
                    + drop + "\n"
                    + "call BsfShowErrorMessage 0; signal on syntax\n"
                    + "x = BSF('getFieldValue', 'h', 'count')\n"
                    + "return 'read' x\n"
                    + "syntax: return BSF_ERROR_MESSAGE\n";
            String told = peer.jniRexxStart("gone.rex", program, null);
            assertTrue(told.contains("getFieldValue: no such bean: h"), drop + ": " + told);
        }
    }

    @Test
    @Order(4)
    void aManagersBeanDeclaredAnewIsRead() throws BSFException {
        BSFManager manager = new BSFManager();
        manager.declareBean("declarer", new Declarer(manager), Declarer.class);
        RexxAndJava peer = new RexxAndJava(manager);
        assertEquals("ok", loop(peer, "if i // 40 = 0 then call BSF 'invoke', 'declarer', 'declare', 'h', i",
                "count", "(i % 40) * 40", "nop"));
    }

    /** A peer of its own javaCallBSF, which counts the calls it gets. */
    static final class CountingPeer extends RexxAndJava {
        final AtomicInteger calls = new AtomicInteger();

        @Override
        public String javaCallBSF(String[] args) throws BSFException {
            calls.incrementAndGet();
            return super.javaCallBSF(args);
        }
    }

    @Test
    @Order(5)
    void aPeerOfItsOwnAndABudgetSeeEveryCall() throws BSFException {
        CountingPeer counting = new CountingPeer();
        assertEquals("ok", loop(counting, "nop", "count", "0", "nop"));
        assertEquals(1 + CALLS, counting.calls.get());

        // The budget counts the calls of a run.
        RexxAndJava budgeted = new RexxAndJava().withAccessPolicy(
                RexxAccessPolicy.full().withJavaCallLimit(CALLS - 50));
        RexxRun run = new RexxRun(budgeted, "budget.rex", program("nop", "count", "0", "nop"));
        RexxRun.Failure e = assertThrows(RexxRun.Failure.class, run::run);
        assertTrue(e.getMessage().contains("the limit of " + (CALLS - 50) + " Java calls"), e.getMessage());
    }

    /** Starts a recording of the BSF calls when the loop asks: before that the VM has no recorder. */
    public static final class Starter {
        Recording recording;

        public void start() {
            recording = new Recording();
            recording.enable("org.telvix.rexx.BsfCall");
            recording.start();
        }
    }

    @Test
    @Order(6)
    void aRecorderStartedInTheLoopRecordsTheCallsAfterIt() throws Exception {
        Path file = Files.createTempFile("kelvane", ".jfr");
        RexxAndJava peer = new RexxAndJava();
        Starter starter = new Starter();
        peer.getBeans().register("starter", starter);
        assertEquals("ok", loop(peer, "nop", "count", "0", "if i = 150 then call BSF 'invoke', 'starter', 'start'"));
        try (Recording recording = starter.recording) {
            recording.stop();
            recording.dump(file);
        }
        long reads = 0;
        for (RecordedEvent event : RecordingFile.readAllEvents(file)) {
            if ("getFieldValue".equals(event.getString("command"))) {
                reads++;
            }
        }
        Files.delete(file);
        assertEquals(CALLS - 150, reads);
    }
}
