package org.telvix.bsf.engines.rexx.host;

import org.telvix.bsf.engines.rexx.Java4Rexx;
import org.telvix.bsf.engines.rexx.RexxAndJava;

/**
 * A Java program that runs Rexx scripts on two threads, each of which sets
 * up an interpreter of its own, and then receives the signal named by its
 * argument. The VM's handlers must be in force: the process ends by the
 * signal's default exit code after running its shutdown hook.
 */
public final class SignalHost {

    private SignalHost() {
    }

    public static void main(String[] args) throws Exception {
        Runtime.getRuntime().addShutdownHook(new Thread(() -> System.out.println("shutdown hook ran")));
        Java4Rexx.loadLibrary();
        RexxAndJava rexx = new RexxAndJava();
        System.out.println("main thread: " + rexx.jniRexxStart("main.rex", "return 6 * 7", null));
        Thread other = new Thread(() -> {
            try {
                System.out.println("other thread: " + rexx.jniRexxStart("other.rex", "return 1 + 1", null));
            } catch (Exception e) {
                e.printStackTrace();
            }
        });
        other.start();
        other.join();
        Signals.send(args[0]);
        // The signal ends the process; waking up here means it did not.
        Thread.sleep(120_000);
        System.out.println("still running after the signal");
    }
}
