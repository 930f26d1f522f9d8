package org.telvix.bsf.engines.rexx;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.math.BigDecimal;
import java.util.ArrayList;
import java.util.List;
import java.util.Random;
import java.util.function.Supplier;

import org.junit.jupiter.api.Test;

/**
 * The shape of a text, and the value of a plain whole number, are worked
 * out in one pass where they can be; they must be what parsing the text as
 * every primitive type gives, which {@link #parsedShape} does the plain way,
 * and what the conversion gives.
 */
class ArgumentShapeTest {

    /** Texts at the edges of each type's range and of the one-pass reading. */
    private static final String[] EDGES = {
        "", " ", "0", "1", "2", "-0", "+0", "-1", "+1", "00", "01", "-", "+", "--1", "+-1", "1-",
        "127", "128", "-128", "-129", "32767", "32768", "-32768", "-32769",
        "2147483647", "2147483648", "-2147483648", "-2147483649",
        "16777216", "16777217", "-16777217", "9007199254740993",
        "999999999999999999", "-999999999999999999", "1000000000000000000",
        "9223372036854775807", "9223372036854775808", "-9223372036854775808",
        "-9223372036854775809", "000000000000000000000000005", "123456789012345678",
        "1234567890123456789", "0.1", "0.5", "1.0", "-3.000", "1E3", "1e3", "1E+3", "1E-3",
        "1e400", "-1e400", "1e-400", ".5", "5.", ".", "e", "E5", "1E", "1.2.3", " 12 ", "12 ",
        "\t7", "7\n", "\u2003 8", "true", "TRUE", " false ", "True", "truex", "x", "ab",
        "\u20ac", "\u0661\u0662", "\uff15", "\ud835\udfce", "NaN", "Infinity", "-Infinity",
        "0x10", "1_000", "1d", "1f", "1L", "١", "12\u0000", "\u0000",
    };

    /** Characters that random texts are made of: every class that the readings tell apart. */
    private static final String ALPHABET = "0123456789000111+-.eE \t\u2003\u0661\uff15aXtrufls";

    @Test
    void oneStepShapeAndNumberEqualTheParsedOnes() {
        List<String> texts = new ArrayList<>(List.of(EDGES));
        Random random = new Random(11);
        for (int i = 0; i < 200_000; i++) {
            StringBuilder text = new StringBuilder();
            int length = random.nextInt(i % 4 == 0 ? 24 : 6);
            for (int j = 0; j < length; j++) {
                text.append(ALPHABET.charAt(random.nextInt(ALPHABET.length())));
            }
            texts.add(text.toString());
        }
        for (long value : new long[] {Byte.MIN_VALUE, Short.MAX_VALUE, Integer.MIN_VALUE,
                1L << 24, 1L << 53, Long.MAX_VALUE / 10, Long.MIN_VALUE / 10}) {
            for (long near = value - 3; near <= value + 3; near++) {
                texts.add(Long.toString(near));
                texts.add("+" + near);
            }
        }
        for (int i = 0; i < 20_000; i++) {
            texts.add(Long.toString(random.nextLong() >> random.nextInt(64)));
        }
        ArgumentConverter converter = new ArgumentConverter(new BeanRegistry());
        List<Class<?>> types = List.of(int.class, Integer.class, long.class, Long.class, double.class,
                Double.class, float.class, short.class, byte.class, boolean.class, char.class,
                String.class, Object.class, Number.class);
        for (String text : texts) {
            // The short way to a number gives what the conversion gives, or leaves it to it.
            for (Class<?> type : types) {
                Object number = ArgumentConverter.plainNumber(text, type);
                if (number != null) {
                    ArgumentConverter.Conversion conversion = converter.convert(text, type);
                    assertTrue(conversion.succeeded(), () -> "\"" + text + "\" to " + type);
                    assertEquals(conversion.value(), number, () -> "\"" + text + "\" to " + type);
                }
            }
            if (text.matches("-?[0-9]{1,9}")) {
                assertEquals(Integer.valueOf(text), ArgumentConverter.plainNumber(text, int.class), text);
            }
            assertEquals(parsedShape(text), ArgumentConverter.shape(text), () -> "\"" + text + "\"");
            // A text is a number exactly when BigDecimal reads it.
            Object number = parsedNumber(text.strip());
            boolean finite = number != null && !Double.isInfinite(asDouble(number));
            assertEquals(finite, converter.convert(text, double.class).succeeded(),
                    () -> "\"" + text + "\" to double");
        }
        assertTrue(texts.size() > 200_000);
    }

    /** The shape by parsing the text as each type, as a reader who knows nothing faster would. */
    private static int parsedShape(String text) {
        int bits = text.length() == 1 ? 1 : 0;
        String trimmed = text.strip();
        if (trimmed.equalsIgnoreCase("true") || trimmed.equalsIgnoreCase("false")) {
            return bits | 2;
        }
        if (trimmed.equals("1") || trimmed.equals("0")) {
            bits |= 4;
        }
        Object number = parsedNumber(trimmed);
        if (number == null) {
            return bits;
        }
        BigDecimal decimal = number instanceof Long ? BigDecimal.valueOf((Long) number) : (BigDecimal) number;
        Object[] values = {
            exact(decimal::byteValueExact), exact(decimal::shortValueExact),
            exact(decimal::intValueExact), exact(decimal::longValueExact), null, null};
        float f = number instanceof Long ? (float) (long) (Long) number : decimal.floatValue();
        values[4] = Float.isInfinite(f) ? null : f;
        double d = asDouble(number);
        values[5] = Double.isInfinite(d) ? null : d;
        for (int i = 0; i < 6; i++) {
            if (values[i] != null) {
                boolean loose = i == 4 && (double) (Float) values[i] != d;
                bits |= (loose ? 0x400 : 0x8) << i;
            }
        }
        return bits;
    }

    /** @return the value, or null when it is not exact */
    private static Object exact(Supplier<Object> value) {
        try {
            return value.get();
        } catch (ArithmeticException e) {
            return null;
        }
    }

    /** A whole number of up to 18 digits as a Long, any other number as a BigDecimal, else null. */
    private static Object parsedNumber(String trimmed) {
        if (trimmed.matches("[+-]?[0-9]{1,18}")) {
            return Long.parseLong(trimmed.startsWith("+") ? trimmed.substring(1) : trimmed);
        }
        try {
            return new BigDecimal(trimmed);
        } catch (NumberFormatException e) {
            return null;
        }
    }

    private static double asDouble(Object number) {
        return number instanceof Long ? (double) (long) (Long) number : ((BigDecimal) number).doubleValue();
    }
}
