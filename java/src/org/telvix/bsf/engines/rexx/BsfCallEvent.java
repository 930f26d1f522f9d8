package org.telvix.bsf.engines.rexx;

import jdk.jfr.Category;
import jdk.jfr.Description;
import jdk.jfr.Event;
import jdk.jfr.Label;
import jdk.jfr.Name;
import jdk.jfr.StackTrace;

/**
 * One {@code BSF} call of a Rexx program: the command, the Java class and
 * member it reached, how long it took and how it ended. Made only while a
 * recording runs ({@link FlightEvents}).
 */
@Name(BsfCallEvent.NAME)
@Label("BSF Call")
@Category({"Kelvane", "Rexx"})
@Description("A BSF call of a Rexx program: the command, the Java class and member, and its outcome")
@StackTrace(false)
final class BsfCallEvent extends Event {

    static final String NAME = "org.telvix.rexx.BsfCall";

    @Label("Command")
    String command;

    @Label("Class")
    String className;

    @Label("Member")
    String member;

    @Label("Outcome")
    @Description("ok, or the class of the exception that failed the call")
    String outcome;

    @Label("Message")
    @Description("The message of the failure, null when the call succeeded")
    String message;
}
