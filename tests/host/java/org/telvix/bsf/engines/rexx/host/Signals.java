package org.telvix.bsf.engines.rexx.host;

import java.io.IOException;

/**
 * Sends a real signal to this process from outside it, with the system's
 * {@code kill} command, as a terminal's Ctrl-C or a service manager would.
 */
public final class Signals {

    private Signals() {
    }

    /**
     * Sends the signal {@code name} (such as "TERM") to this process and
     * waits for {@code kill} to finish, so that the signal is pending when
     * this returns.
     *
     * @return "sent"
     */
    public static String send(String name) throws IOException, InterruptedException {
        long pid = ProcessHandle.current().pid();
        int rc = new ProcessBuilder("kill", "-" + name, Long.toString(pid)).inheritIO().start().waitFor();
        if (rc != 0) {
            throw new IOException("kill -" + name + " " + pid + " ended with " + rc);
        }
        return "sent";
    }
}
