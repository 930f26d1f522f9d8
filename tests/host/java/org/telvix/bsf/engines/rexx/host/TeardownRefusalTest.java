package org.telvix.bsf.engines.rexx.host;

import static org.junit.jupiter.api.Assertions.assertEquals;

import org.apache.bsf.BSFManager;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.telvix.bsf.engines.rexx.Java4Rexx;
import org.telvix.bsf.engines.rexx.RexxAndJava;
import org.telvix.bsf.engines.rexx.RexxEngine;

/**
 * Java first: a script that Java runs may not destroy the VM under the
 * Java frames below it. A failure here aborts this VM.
 */
class TeardownRefusalTest {

    /** Both teardowns, then BSF: what ProbeCall reports of each. */
    private static final String SCRIPT = "call RxFuncAdd 'ProbeCall', 'kelvane_probe', 'ProbeCall'\n"
            + "unload = ProbeCall('BsfUnloadJava')\n"
            + "bsf = BSF('invokeStatic', 'java.lang.Integer', 'parseInt', '7')\n"
            + "return unload '|' bsf '|' ProbeCall('BsfDropFuncs')";
    private static final String REFUSED = "40 =-996 | 7 | 40 =-996";
    private static final String AFTER = "return BSF('invokeStatic', 'java.lang.Integer', 'parseInt', '8')";

    @BeforeAll
    static void load() {
        Java4Rexx.loadLibrary();
        RexxEngine.register();
    }

    @Test
    void refusedInARunOfJniRexxStart() throws Exception {
        RexxAndJava rexx = new RexxAndJava();
        assertEquals(REFUSED, rexx.jniRexxStart("refusal.rex", SCRIPT, null));
        // The VM and the run's context survived, and the next run has BSF
        // again although the script dropped the functions.
        assertEquals("8", rexx.jniRexxStart("after.rex", AFTER, null));
    }

    @Test
    void refusedInAScriptEvaluatedByBsfManager() throws Exception {
        BSFManager manager = new BSFManager();
        assertEquals(REFUSED, manager.eval("rexx", "refusal.rex", 0, 0, SCRIPT));
        assertEquals("8", manager.eval("rexx", "after.rex", 0, 0, AFTER));
    }
}
