package org.telvix.bsf.engines.rexx;

/** Turns the text a Rexx routine returns into the Java type a proxy method declares. */
final class RexxResults {

    private RexxResults() {
    }

    static Object convert(String text, Class<?> type) {
        if (type == void.class || type == Void.class) {
            return null;
        }
        if (type == String.class || type == Object.class || type == CharSequence.class) {
            return text;
        }
        if (text == null) {
            if (type.isPrimitive()) {
                throw new IllegalStateException("the Rexx routine returned no value for a " + type.getName());
            }
            return null;
        }
        String t = text.strip();
        if (type == int.class || type == Integer.class) {
            return Integer.valueOf(t);
        }
        if (type == long.class || type == Long.class) {
            return Long.valueOf(t);
        }
        if (type == double.class || type == Double.class) {
            return Double.valueOf(t);
        }
        if (type == float.class || type == Float.class) {
            return Float.valueOf(t);
        }
        if (type == short.class || type == Short.class) {
            return Short.valueOf(t);
        }
        if (type == byte.class || type == Byte.class) {
            return Byte.valueOf(t);
        }
        if (type == boolean.class || type == Boolean.class) {
            if (t.equals("1") || t.equalsIgnoreCase("true")) {
                return Boolean.TRUE;
            }
            if (t.equals("0") || t.equalsIgnoreCase("false")) {
                return Boolean.FALSE;
            }
            throw new IllegalStateException("the Rexx routine returned '" + text + "', not a truth value");
        }
        if (type == char.class || type == Character.class) {
            if (t.length() != 1) {
                throw new IllegalStateException("the Rexx routine returned '" + text + "', not one character");
            }
            return t.charAt(0);
        }
        throw new IllegalStateException("a Rexx routine returns text, which is not a " + type.getName());
    }
}
