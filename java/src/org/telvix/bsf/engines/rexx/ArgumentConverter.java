package org.telvix.bsf.engines.rexx;

import java.math.BigDecimal;
import java.util.Map;
import java.util.Set;

/**
 * Turns the text of one Rexx argument into a value of a Java parameter type.
 *
 * <p>The rules, in the order they are tried:
 * <ol>
 * <li>An omitted argument (null text) is null for a reference type and does
 *     not convert to a primitive type.</li>
 * <li>A text that is the name of a registered bean converts to that bean when
 *     the bean is an instance of the type (or of the primitive type's box).</li>
 * <li>Otherwise a {@code String} parameter takes the text itself.</li>
 * <li>A primitive type or its box takes the parsed text: {@code boolean} from
 *     "1", "0", "true" or "false" in any case; {@code char} from a text of
 *     exactly one UTF-16 character; the integral types from a whole number,
 *     also written with a fraction of zeros or an exponent ("3.0", "1E3");
 *     {@code float} and {@code double} from any Rexx number. Blanks around
 *     numbers and booleans are ignored, as Rexx ignores them.</li>
 * <li>An enum type takes the constant of that name.</li>
 * <li>Any other type that a {@code String} is assignable to ({@code Object},
 *     {@code CharSequence}, ...) takes the text itself.</li>
 * </ol>
 *
 * <p>Every successful conversion has a cost; the lower it is, the closer the
 * argument fits the parameter. {@link MethodSelector} compares overloads by
 * these costs. A {@code float} that rounds the number costs more than an
 * exact one, so that a text like "0.1" goes to a {@code double} overload,
 * and a boolean from "1" or "0" costs more than a number from it.
 */
public final class ArgumentConverter {

    /** An omitted argument passed to a reference type. */
    public static final int COST_NULL = 0;
    /** A bean whose class is the parameter type (or its box). */
    public static final int COST_BEAN_EXACT = 0;
    /** A bean that is an instance of a supertype of its class. */
    public static final int COST_BEAN_ASSIGNABLE = 1;
    /** The text passed to a {@code String} parameter. */
    public static final int COST_TEXT_STRING = 2;
    /** The text parsed into a primitive, a box, a char or an enum constant. */
    public static final int COST_TEXT_PARSED = 3;
    /**
     * The text parsed into a value that reads more into it than it says: a
     * {@code float} that is not the {@code double} the text stands for, or a
     * {@code boolean} from "1" or "0". An overload taking a {@code double}
     * or a number then wins.
     */
    public static final int COST_TEXT_LOOSE = 4;
    /** The text passed as a {@code String} to a supertype of {@code String}. */
    public static final int COST_TEXT_SUPERTYPE = 5;

    private static final Map<Class<?>, Class<?>> BOXES = Map.of(
            boolean.class, Boolean.class, char.class, Character.class,
            byte.class, Byte.class, short.class, Short.class,
            int.class, Integer.class, long.class, Long.class,
            float.class, Float.class, double.class, Double.class);

    /** The boxes, for a look-up rather than a scan of the map's values. */
    private static final Set<Class<?>> BOX_TYPES = Set.copyOf(BOXES.values());

    /** The outcome of one conversion: a value with its cost, or a reason. */
    public static final class Conversion {
        private final boolean ok;
        private final Object value;
        private final int cost;
        private final String failure;

        private Conversion(boolean ok, Object value, int cost, String failure) {
            this.ok = ok;
            this.value = value;
            this.cost = cost;
            this.failure = failure;
        }

        static Conversion of(Object value, int cost) {
            return new Conversion(true, value, cost, null);
        }

        static Conversion failed(String reason) {
            return new Conversion(false, null, Integer.MAX_VALUE, reason);
        }

        /** @return true if the text converted */
        public boolean succeeded() {
            return ok;
        }

        /** @return the converted value (null for an omitted argument) */
        public Object value() {
            return value;
        }

        /** @return the cost of the conversion; meaningless if it failed */
        public int cost() {
            return cost;
        }

        /** @return why the conversion failed, or null if it succeeded */
        public String failure() {
            return failure;
        }
    }

    private final BeanRegistry beans;

    /** @param beans the registry in which texts are looked up as bean names */
    public ArgumentConverter(BeanRegistry beans) {
        this.beans = beans;
    }

    /** @return the box of a primitive type, or the type itself */
    public static Class<?> boxed(Class<?> type) {
        return type.isPrimitive() ? BOXES.get(type) : type;
    }

    /** @return true for a primitive type or the box of one */
    static boolean isPrimitiveOrBox(Class<?> type) {
        return type.isPrimitive() || BOX_TYPES.contains(type);
    }

    /**
     * Converts {@code text} to {@code type}.
     *
     * @param text the Rexx argument, null if it was omitted
     * @param type the parameter type
     * @return the conversion, successful or not; never null
     */
    public Conversion convert(String text, Class<?> type) {
        return convert(text, text == null ? null : beans.lookup(text), type);
    }

    /** @return the registry in which texts are looked up as bean names */
    BeanRegistry beans() {
        return beans;
    }

    /**
     * Converts {@code text} to {@code type}, {@code bean} being what the
     * text names in the registry (null for nothing), looked up once by a
     * caller that converts the text to several types.
     */
    Conversion convert(String text, Object bean, Class<?> type) {
        if (text == null) {
            return type.isPrimitive()
                    ? Conversion.failed("an omitted argument cannot be passed as " + type.getName())
                    : Conversion.of(null, COST_NULL);
        }
        Class<?> box = boxed(type);
        if (bean != null && box.isInstance(bean)) {
            return Conversion.of(bean, bean.getClass() == box ? COST_BEAN_EXACT : COST_BEAN_ASSIGNABLE);
        }
        if (type == String.class) {
            return Conversion.of(text, COST_TEXT_STRING);
        }
        if (BOX_TYPES.contains(box)) {
            return parsePrimitive(text, box);
        }
        if (type.isEnum()) {
            for (Object constant : type.getEnumConstants()) {
                if (((Enum<?>) constant).name().equals(text)) {
                    return Conversion.of(constant, COST_TEXT_PARSED);
                }
            }
            return Conversion.failed("\"" + text + "\" is no constant of " + type.getName());
        }
        if (type.isAssignableFrom(String.class)) {
            return Conversion.of(text, COST_TEXT_SUPERTYPE);
        }
        return Conversion.failed(bean != null
                ? "bean \"" + text + "\" is a " + bean.getClass().getName() + ", not a " + type.getName()
                : "\"" + text + "\" names no bean and a text cannot be a " + type.getName());
    }

    private static Conversion parsePrimitive(String text, Class<?> box) {
        if (box == Character.class) {
            return text.length() == 1
                    ? Conversion.of(text.charAt(0), COST_TEXT_PARSED)
                    : Conversion.failed("\"" + text + "\" is not a single character");
        }
        String trimmed = text.strip();
        if (box == Boolean.class) {
            if (trimmed.equalsIgnoreCase("true") || trimmed.equalsIgnoreCase("false")) {
                return Conversion.of(Boolean.valueOf(trimmed), COST_TEXT_PARSED);
            }
            if (trimmed.equals("1") || trimmed.equals("0")) {
                return Conversion.of(trimmed.equals("1"), COST_TEXT_LOOSE);
            }
            return Conversion.failed("\"" + text + "\" is not 1, 0, true or false");
        }
        Object number = readNumber(trimmed);
        if (number == null) {
            return Conversion.failed("\"" + text + "\" is not a number");
        }
        Object value = narrow(number, box);
        if (value == null) {
            boolean floating = box == Float.class || box == Double.class;
            return Conversion.failed("\"" + text + "\" is "
                    + (floating ? "out of the range of " : "not a whole number in the range of ")
                    + primitiveName(box));
        }
        return Conversion.of(value, isLoose(number, value) ? COST_TEXT_LOOSE : COST_TEXT_PARSED);
    }

    /** The number boxes in the order of {@link #shape}'s bits. */
    private static final Class<?>[] NUMBER_BOXES = {
        Byte.class, Short.class, Integer.class, Long.class, Float.class, Double.class};

    /**
     * How a present text converts to the primitive types and their boxes,
     * as bits: two texts with the same shape convert to each of those types
     * with the same success and cost. Conversions to other types depend on
     * no more than whether the text names a bean, and of which class, and
     * for enum types on the text itself.
     */
    static int shape(String text) {
        int bits = plainWholeShape(text);
        return bits >= 0 ? bits : shapeByParsing(text);
    }

    /** What {@link #plainWhole} gives any other text: no sign and 18 digits make it. */
    private static final long NOT_PLAIN = Long.MIN_VALUE;

    /** @return the value of a text that is a sign and 1 to 18 digits, else {@link #NOT_PLAIN} */
    private static long plainWhole(String text) {
        int length = text.length();
        int start = length > 0 && (text.charAt(0) == '-' || text.charAt(0) == '+') ? 1 : 0;
        if (length == start || length - start > 18) {
            return NOT_PLAIN;
        }
        long value = 0;
        for (int i = start; i < length; i++) {
            char c = text.charAt(i);
            if (c < '0' || c > '9') {
                return NOT_PLAIN;
            }
            value = value * 10 + (c - '0');
        }
        return text.charAt(0) == '-' ? -value : value;
    }

    /**
     * The shape of a text that is a sign and at most 18 digits, which most
     * numeric arguments are, worked out from its value in one pass over the
     * characters; -1 for any other text. Gives the bits that
     * {@link #shapeByParsing} gives such a text.
     */
    private static int plainWholeShape(String text) {
        long value = plainWhole(text);
        if (value == NOT_PLAIN) {
            return -1;
        }
        int bits = text.length() == 1 ? 1 : 0;
        if (text.length() == 1 && (value == 0 || value == 1)) {
            bits |= 4;
        }
        // Byte, short, int, long, float, double, as in shapeByParsing; only
        // a float can be loose, and a double or a long always holds the value.
        bits |= (byte) value == value ? 0x8 : 0;
        bits |= (short) value == value ? 0x10 : 0;
        bits |= (int) value == value ? 0x20 : 0;
        bits |= 0x40;
        bits |= (double) (float) value == (double) value ? 0x80 : 0x400 << 4;
        bits |= 0x100;
        return bits;
    }

    /**
     * The value that {@link #convert} gives a text that names no bean, for
     * a primitive number type or its box, when the text is a sign and at
     * most 18 digits in the type's range: the common case of a numeric
     * argument, without the general path's look-ups. Null for any other
     * text or type, for which {@link #convert} has the answer.
     */
    static Object plainNumber(String text, Class<?> type) {
        boolean integer = type == int.class || type == Integer.class;
        boolean wide = type == long.class || type == Long.class;
        boolean floating = type == double.class || type == Double.class;
        if (!integer && !wide && !floating || text == null) {
            return null;
        }
        long value = plainWhole(text);
        if (value == NOT_PLAIN) {
            return null;
        }
        if (integer) {
            return (int) value == value ? (Object) (int) value : null;
        }
        return wide ? (Object) value : (Object) (double) value;
    }

    /** The shape of any text, found by parsing it as each type. */
    private static int shapeByParsing(String text) {
        int bits = text.length() == 1 ? 1 : 0;
        String trimmed = text.strip();
        if (trimmed.equalsIgnoreCase("true") || trimmed.equalsIgnoreCase("false")) {
            return bits | 2;
        }
        if (trimmed.equals("1") || trimmed.equals("0")) {
            bits |= 4;
        }
        Object number = readNumber(trimmed);
        if (number == null) {
            return bits;
        }
        for (int i = 0; i < NUMBER_BOXES.length; i++) {
            Object value = narrow(number, NUMBER_BOXES[i]);
            if (value != null) {
                bits |= (isLoose(number, value) ? 0x400 : 0x8) << i;
            }
        }
        return bits;
    }

    /**
     * Reads a Rexx number: a {@code Long} for a plain whole number of up to
     * 18 digits, which is most of them and needs no {@code BigDecimal},
     * otherwise a {@code BigDecimal}; null when the text is no number.
     */
    private static Object readNumber(String trimmed) {
        long whole = plainWhole(trimmed);
        if (whole != NOT_PLAIN) {
            return whole;
        }
        if (!mayBeDecimal(trimmed)) {
            return null;
        }
        try {
            return new BigDecimal(trimmed);
        } catch (NumberFormatException e) {
            return null;
        }
    }

    /**
     * @return false for a text with a character that {@code BigDecimal}
     *         refuses wherever it stands (anything but a decimal digit, a
     *         sign, a point or an exponent mark), so that most texts that are
     *         no number are told without the cost of an exception
     */
    private static boolean mayBeDecimal(String text) {
        for (int i = 0; i < text.length(); i++) {
            char c = text.charAt(i);
            if ((c < '0' || c > '9') && c != '.' && c != 'e' && c != 'E' && c != '+' && c != '-'
                    && !Character.isDigit(c)) {
                return false;
            }
        }
        return true;
    }

    /**
     * @return the number as a value of {@code box}, or null when it is out
     *         of that type's range (or, for an integral type, not whole)
     */
    private static Object narrow(Object number, Class<?> box) {
        if (number instanceof Long) {
            long v = (Long) number;
            if (box == Byte.class) {
                return (byte) v == v ? (Object) (byte) v : null;
            } else if (box == Short.class) {
                return (short) v == v ? (Object) (short) v : null;
            } else if (box == Integer.class) {
                return (int) v == v ? (Object) (int) v : null;
            } else if (box == Long.class) {
                return number;
            }
            return box == Float.class ? (Object) (float) v : (Object) (double) v;
        }
        BigDecimal decimal = (BigDecimal) number;
        try {
            if (box == Byte.class) {
                return decimal.byteValueExact();
            } else if (box == Short.class) {
                return decimal.shortValueExact();
            } else if (box == Integer.class) {
                return decimal.intValueExact();
            } else if (box == Long.class) {
                return decimal.longValueExact();
            } else if (box == Float.class) {
                float f = decimal.floatValue();
                return Float.isInfinite(f) ? null : f;
            }
            double d = decimal.doubleValue();
            return Double.isInfinite(d) ? null : d;
        } catch (ArithmeticException e) {
            return null;
        }
    }

    /** @return true for a {@code float} that is not the double the number stands for */
    private static boolean isLoose(Object number, Object value) {
        if (!(value instanceof Float)) {
            return false;
        }
        double exact = number instanceof Long ? (double) (Long) number : ((BigDecimal) number).doubleValue();
        return (Float) value != exact;
    }

    private static String primitiveName(Class<?> box) {
        for (Map.Entry<Class<?>, Class<?>> entry : BOXES.entrySet()) {
            if (entry.getValue() == box) {
                return entry.getKey().getName();
            }
        }
        return box.getName();
    }
}
