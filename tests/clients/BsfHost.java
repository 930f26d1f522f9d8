import java.io.ByteArrayOutputStream;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Vector;

import org.apache.bsf.BSFException;
import org.apache.bsf.BSFManager;

/**
 * A plain BSF 2.4 host: it knows nothing of Kelvane but the language name
 * "rexx" and never registers the engine itself. Run with kelvane.jar on
 * the class path in any order with bsf.jar; prints "FAIL:" for each check
 * that does not hold and "BsfHost: done" at its end. What the scripts SAY
 * must reach System.out as the host has set it, never the process's own
 * standard output: the harness checks that the text "said to the host"
 * appears nowhere in it.
 */
public class BsfHost {
    private static int failures;

    public static void main(String[] args) throws Exception {
        BSFManager manager = new BSFManager();
        check("eval", "42", manager.eval("rexx", "eval.rex", 0, 0, "return 6 * 7"));

        List<String> names = new ArrayList<>();
        manager.declareBean("names", names, List.class);
        manager.exec("rexx", "exec.rex", 0, 0, "call BSF 'invoke', 'names', 'add', 'Rexx'");
        check("exec reaches a declared bean", "[Rexx]", names.toString());

        Vector<String> parameters = new Vector<>(List.of("a", "b"));
        Vector<Object> arguments = new Vector<>(List.of(2, 3));
        check("apply", "5", manager.apply("rexx", "apply.rex", 0, 0, "return a + b", parameters, arguments));

        // The host's own System.out and System.err take what the script
        // writes, as the streams are when each line is written.
        PrintStream realOut = System.out, realErr = System.err;
        ByteArrayOutputStream out = new ByteArrayOutputStream(), err = new ByteArrayOutputStream();
        String failure = null;
        try {
            System.setOut(new PrintStream(out, true, StandardCharsets.UTF_8));
            System.setErr(new PrintStream(err, true, StandardCharsets.UTF_8));
            manager.exec("rexx", "say.rex", 0, 0, "say 'said to the host'");
            try {
                manager.exec("rexx", "fails.rex", 0, 0, "say 'before'\nx = 1 + 'one'");
            } catch (BSFException e) {
                failure = e.getMessage();
            }
        } finally {
            System.setOut(realOut);
            System.setErr(realErr);
        }
        String said = out.toString(StandardCharsets.UTF_8);
        check("SAY goes to System.out", "said to the host" + System.lineSeparator() + "before"
                + System.lineSeparator(), said);
        String traced = err.toString(StandardCharsets.UTF_8);
        expect("the error lines go to System.err", traced.contains("Error 41 running \"fails.rex\", line 2"), traced);
        expect("the failure names the Rexx line", failure != null && failure.contains("line 2"), failure);

        // Host commands run in the system shell; rc is their exit status and
        // a failing one raises ERROR.
        check("the environment", "BSF", manager.eval("rexx", "env.rex", 0, 0, "return address()"));
        Path made = Files.createTempFile("kelvane-host-command", ".txt");
        Files.delete(made);
        check("a command that works", "0", manager.eval("rexx", "ok.rex", 0, 0,
                "'echo ran >" + made + "'; return rc"));
        expect("the command ran", Files.exists(made), made.toString());
        Files.deleteIfExists(made);
        check("a command's exit status", "3", manager.eval("rexx", "status.rex", 0, 0, "'exit 3'; return rc"));
        check("a failing command raises ERROR", "ERROR 4 exit 4", manager.eval("rexx", "error.rex", 0, 0,
                "signal on error\n'exit 4'\nreturn 'no condition'\nerror: return 'ERROR' rc condition('D')"));
        check("a command ended by a signal", "-9", manager.eval("rexx", "signal.rex", 0, 0,
                "signal on error\n'kill -KILL $$'\nreturn 'no condition'\nerror: return rc"));
        check("a command the shell does not know", "127", manager.eval("rexx", "unknown.rex", 0, 0,
                "'kelvane-no-such-command 2>/dev/null'; return rc"));
        check("a command with a NUL character is not run", "-1", manager.eval("rexx", "nul.rex", 0, 0,
                "'echo a' || '00'x || 'b'; return rc"));

        System.out.println("BsfHost: done");
        System.exit(failures == 0 ? 0 : 1);
    }

    private static void check(String what, Object expected, Object actual) {
        expect(what, expected.equals(actual), "expected [" + expected + "], got [" + actual + "]");
    }

    private static void expect(String what, boolean holds, String detail) {
        if (holds) {
            System.out.println("ok - " + what);
        } else {
            System.out.println("FAIL: " + what + ": " + detail);
            failures++;
        }
    }
}
