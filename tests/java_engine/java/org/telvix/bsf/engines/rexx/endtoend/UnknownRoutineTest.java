package org.telvix.bsf.engines.rexx.endtoend;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import org.apache.bsf.BSFEngine;
import org.apache.bsf.BSFException;
import org.apache.bsf.BSFManager;
import org.junit.jupiter.api.Test;
import org.telvix.bsf.engines.rexx.RexxEngine;

/**
 * BSF's call of a name that is neither a label of the given source nor a
 * built-in or external function fails. Regina's fallback once ran such a
 * name as a shell command and the call returned "" as a success.
 */
class UnknownRoutineTest {

    @Test
    void anUnknownNameIsAnErrorAndNeverACommand() throws BSFException {
        RexxEngine.register();
        BSFEngine engine = new BSFManager().loadScriptingEngine("rexx");
        String[][] calls = {
            {null, "kelvaneNoSuchRoutine"},
            {null, "ls"},
            {"exit\nother: return 1", "missing"},
        };
        for (String[] call : calls) {
            BSFException e = assertThrows(BSFException.class,
                    () -> engine.call(call[0], call[1], new Object[] {"a"}), call[1]);
            assertEquals(BSFException.REASON_EXECUTION_ERROR, e.getReason());
            assertTrue(e.getMessage().contains("Error 43") && e.getMessage().toUpperCase().contains(call[1].toUpperCase()),
                    e.getMessage());
        }
        assertEquals("9", engine.call(null, "max", new Object[] {3, 9, 4}), "a built-in function");
        assertEquals("1", engine.call(null, "BsfInvokedBy", new Object[0]), "an external function");
        assertEquals("1", engine.call("exit\nother: return 1", "other", new Object[0]), "a label");
    }
}
