package org.telvix.bench;

/** A bean with a public field, for the field-reading cases. */
public final class Subject {

    /** Read by the getFieldValue cases; its value is checked. */
    public int count = 7;
}
