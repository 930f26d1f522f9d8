package org.telvix.bsf.engines.rexx.host;

import org.apache.bsf.BSFException;
import org.telvix.bsf.engines.rexx.Java4Rexx;

/**
 * What a Rexx program that created the VM calls through
 * {@code BSF 'invokeStatic'} to have Java run a script on its own thread,
 * nested in the program's run.
 */
public final class NestedRuns {

    private NestedRuns() {
    }

    /** Runs {@code script} on the peer of the Rexx program that created the VM. */
    public static String run(String script) throws BSFException {
        return Java4Rexx.rexxCreatedPeer().jniRexxStart("nested.rex", script, null);
    }
}
