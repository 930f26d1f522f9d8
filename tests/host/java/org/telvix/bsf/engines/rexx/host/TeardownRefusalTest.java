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

    /** Both teardowns (what ProbeCall reports of each), then BSF. */
    private static final String SCRIPT = "call RxFuncAdd 'ProbeCall', 'kelvane_probe', 'ProbeCall'\n"
            + "unload = ProbeCall('BsfUnloadJava')\n"
            + "drop = ProbeCall('BsfDropFuncs')\n"
            + "return unload '|' drop '|' BSF('invokeStatic', 'java.lang.Integer', 'parseInt', '7')";
    private static final String REFUSED = "40 =-996 | 40 =-996 | 7";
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
        // The VM survived, and so did the function registrations.
        assertEquals("8", rexx.jniRexxStart("after.rex", AFTER, null));
    }

    @Test
    void refusedInAScriptEvaluatedByBsfManager() throws Exception {
        BSFManager manager = new BSFManager();
        assertEquals(REFUSED, manager.eval("rexx", "refusal.rex", 0, 0, SCRIPT));
        assertEquals("8", manager.eval("rexx", "after.rex", 0, 0, AFTER));
    }
}
