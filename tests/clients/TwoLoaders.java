import java.net.URL;
import java.net.URLClassLoader;
import java.nio.file.Path;
import java.util.concurrent.CyclicBarrier;
import java.util.concurrent.TimeUnit;

import javax.script.ScriptEngine;
import javax.script.ScriptEngineManager;

/**
 * Two class loaders in one VM, each with kelvane.jar of its own (as two
 * web applications or two Ant tasks have), run a Rexx script each at the
 * same time: both scripts wait for each other inside a BSF call, so both
 * are running when either goes on. Usage: TwoLoaders kelvane.jar
 */
public class TwoLoaders {
    public static void main(String[] args) throws Exception {
        URL jar = Path.of(args[0]).toUri().toURL();
        CyclicBarrier bothInside = new CyclicBarrier(2);
        String[] results = new String[2];
        Throwable[] failures = new Throwable[2];
        Class<?>[] engineClasses = new Class<?>[2];
        Thread[] threads = new Thread[2];
        for (int i = 0; i < 2; i++) {
            int n = i;
            ClassLoader loader = new URLClassLoader(new URL[] {jar}, ClassLoader.getPlatformClassLoader());
            ScriptEngine rexx = new ScriptEngineManager(loader).getEngineByName("rexx");
            if (rexx == null) {
                System.out.println("FAIL: loader " + n + " finds no Rexx engine");
                System.exit(1);
            }
            engineClasses[n] = rexx.getClass();
            // Each loader's first script loads its engine's native methods:
            // a loader that cannot fails here, before any script waits.
            try {
                rexx.eval("return 1");
            } catch (Throwable t) {
                System.out.println("FAIL: loader " + n + " runs no script: " + t);
                t.printStackTrace(System.out);
                System.exit(1);
            }
            rexx.put("barrier", bothInside);
            rexx.put("n", String.valueOf(n));
            threads[n] = new Thread(() -> {
                try {
                    results[n] = String.valueOf(rexx.eval(
                            "call BSF 'invoke', barrier, 'await', 60, 'SECONDS'\n"
                            + "return 'script' n 'ran in loader' n"));
                } catch (Throwable t) {
                    failures[n] = t;
                    bothInside.reset();
                }
            });
        }
        if (engineClasses[0] == engineClasses[1]) {
            System.out.println("FAIL: both loaders gave the same engine class");
        }
        for (Thread t : threads) {
            t.start();
        }
        int bad = 0;
        for (int n = 0; n < 2; n++) {
            threads[n].join(TimeUnit.MINUTES.toMillis(2));
            String want = "script " + n + " ran in loader " + n;
            if (failures[n] != null) {
                System.out.println("FAIL: loader " + n + ": " + failures[n]);
                failures[n].printStackTrace(System.out);
                bad++;
            } else if (!want.equals(results[n])) {
                System.out.println("FAIL: loader " + n + ": expected [" + want + "], got [" + results[n] + "]");
                bad++;
            } else {
                System.out.println("ok - " + want);
            }
        }
        System.exit(bad == 0 ? 0 : 1);
    }
}
