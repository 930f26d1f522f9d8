package org.telvix.bsf.engines.rexx;

import java.math.BigDecimal;
import java.math.BigInteger;

/**
 * Turns a Java value into the text that a Rexx program receives.
 *
 * <ul>
 * <li>null stays null, which Rexx sees as no value;</li>
 * <li>a {@code String} is itself; a number (a box of a primitive,
 *     {@code BigInteger} or {@code BigDecimal}) and a {@code Character}
 *     are their {@code toString()} text;</li>
 * <li>a {@code Boolean} is "1" or "0", Rexx's own truth values;</li>
 * <li>any other object is named in the bean registry ({@link
 *     BeanRegistry#nameFor}), and the name is the text, so that later
 *     {@code BSF} calls can refer to it; an object that already has a name
 *     keeps it, so a method that returns its own object returns the name
 *     the caller used.</li>
 * </ul>
 */
public final class ResultFormatter {

    /** The lowest whole number whose text is kept in {@link #SMALL_WHOLES}. */
    private static final int SMALL_LOW = -128;

    /**
     * The texts of the whole numbers from {@link #SMALL_LOW} to 1023, made
     * once: results are often such numbers (sizes, counts, indexes, flags),
     * and a String is immutable, so one text serves every call.
     */
    private static final String[] SMALL_WHOLES = new String[1024 - SMALL_LOW];

    static {
        for (int i = 0; i < SMALL_WHOLES.length; i++) {
            SMALL_WHOLES[i] = Integer.toString(i + SMALL_LOW);
        }
    }

    private ResultFormatter() {
    }

    /**
     * @return true if {@code value} crosses to Rexx as its own text rather
     *         than as a bean name
     */
    public static boolean isPlain(Object value) {
        return value instanceof String || value instanceof Boolean || value instanceof Character
                || value instanceof Byte || value instanceof Short || value instanceof Integer
                || value instanceof Long || value instanceof Float || value instanceof Double
                || value instanceof BigInteger || value instanceof BigDecimal;
    }

    /**
     * @param value a value for which {@link #isPlain} holds
     * @return its text for Rexx
     */
    public static String plainText(Object value) {
        if (value instanceof Integer) {
            return wholeText((Integer) value);
        }
        if (value instanceof Boolean) {
            return (Boolean) value ? "1" : "0";
        }
        if (value instanceof Long || value instanceof Short || value instanceof Byte) {
            return wholeText(((Number) value).longValue());
        }
        return value.toString();
    }

    /** @return the text of a whole number, as {@code Long.toString} gives it */
    private static String wholeText(long value) {
        return value >= SMALL_LOW && value < SMALL_LOW + SMALL_WHOLES.length
                ? SMALL_WHOLES[(int) value - SMALL_LOW] : Long.toString(value);
    }

    /**
     * @param value the value to hand to Rexx, may be null
     * @param beans where an object that is not plain gets its name
     * @return the text for Rexx, or null for a null value
     */
    public static String format(Object value, BeanRegistry beans) {
        if (value == null) {
            return null;
        }
        if (value instanceof Integer) {
            return wholeText((Integer) value);
        }
        return isPlain(value) ? plainText(value) : beans.nameFor(value);
    }
}
