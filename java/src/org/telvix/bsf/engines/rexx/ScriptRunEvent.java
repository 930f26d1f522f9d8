package org.telvix.bsf.engines.rexx;

import jdk.jfr.Category;
import jdk.jfr.Description;
import jdk.jfr.Event;
import jdk.jfr.Label;
import jdk.jfr.Name;
import jdk.jfr.StackTrace;

/**
 * One run of a Rexx script for Java: its name, how long it took, how it
 * ended and whether it was halted. Made only while a recording runs
 * ({@link FlightEvents}).
 */
@Name(ScriptRunEvent.NAME)
@Label("Rexx Script Run")
@Category({"Kelvane", "Rexx"})
@Description("A run of a Rexx script for Java")
@StackTrace(false)
final class ScriptRunEvent extends Event {

    static final String NAME = "org.telvix.rexx.ScriptRun";

    @Label("Script")
    String script;

    @Label("Outcome")
    @Description("ok, or the Rexx error that ended the run, as \"Rexx error N\"")
    String outcome;

    @Label("Halted")
    boolean halted;

    /** @return an event begun now for the script {@code name} */
    static ScriptRunEvent begin(String name) {
        ScriptRunEvent event = new ScriptRunEvent();
        event.script = name;
        event.begin();
        return event;
    }

    /** Ends and commits the event for a run whose interpreter answered {@code rc}. */
    void end(int rc, boolean halted) {
        end();
        if (shouldCommit()) {
            outcome = rc == 0 ? "ok" : "Rexx error " + (rc < 0 ? -rc : rc);
            this.halted = halted;
            commit();
        }
    }
}
