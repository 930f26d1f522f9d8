package org.telvix.bsf.engines.rexx;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.stream.Stream;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

class ArgumentConverterTest {

    private final BeanRegistry beans = new BeanRegistry();
    private final ArgumentConverter converter = new ArgumentConverter(beans);

    static Stream<Arguments> conversions() {
        return Stream.of(
                Arguments.of("abc", String.class, "abc"),
                Arguments.of("", String.class, ""),
                Arguments.of("42", int.class, 42),
                Arguments.of(" 42 ", int.class, 42),
                Arguments.of("+7", Integer.class, 7),
                Arguments.of("-3.000", int.class, -3),
                Arguments.of("1E3", long.class, 1000L),
                Arguments.of("9223372036854775807", long.class, Long.MAX_VALUE),
                Arguments.of("-128", byte.class, (byte) -128),
                Arguments.of("32767", Short.class, (short) 32767),
                Arguments.of("0.5", double.class, 0.5),
                Arguments.of("1.5E-3", Double.class, 0.0015),
                Arguments.of("2.25", float.class, 2.25f),
                Arguments.of("1", boolean.class, true),
                Arguments.of("0", Boolean.class, false),
                Arguments.of("TRUE", boolean.class, true),
                Arguments.of(" false ", boolean.class, false),
                Arguments.of("x", char.class, 'x'),
                Arguments.of(" ", Character.class, ' '),
                Arguments.of("\u20ac", char.class, '\u20ac'),
                Arguments.of("SECONDS", TimeUnit.class, TimeUnit.SECONDS),
                Arguments.of("text", Object.class, "text"),
                Arguments.of("text", CharSequence.class, "text"));
    }

    @ParameterizedTest(name = "\"{0}\" to {1}")
    @MethodSource("conversions")
    void textConvertsToParameterType(String text, Class<?> type, Object expected) {
        ArgumentConverter.Conversion conversion = converter.convert(text, type);
        assertTrue(conversion.succeeded(), () -> conversion.failure());
        assertEquals(expected, conversion.value());
    }

    static Stream<Arguments> failures() {
        return Stream.of(
                Arguments.of("abc", int.class, "\"abc\" is not a number"),
                Arguments.of("", int.class, "\"\" is not a number"),
                Arguments.of("3.5", int.class, "\"3.5\" is not a whole number in the range of int"),
                Arguments.of("2147483648", int.class, "\"2147483648\" is not a whole number in the range of int"),
                Arguments.of("128", byte.class, "\"128\" is not a whole number in the range of byte"),
                Arguments.of("1E400", double.class, "\"1E400\" is out of the range of double"),
                Arguments.of("NaN", double.class, "\"NaN\" is not a number"),
                Arguments.of("1d", double.class, "\"1d\" is not a number"),
                Arguments.of("yes", boolean.class, "\"yes\" is not 1, 0, true or false"),
                Arguments.of("2", boolean.class, "\"2\" is not 1, 0, true or false"),
                Arguments.of("ab", char.class, "\"ab\" is not a single character"),
                Arguments.of("", char.class, "\"\" is not a single character"),
                Arguments.of("\ud83d\ude00", char.class, "\"\ud83d\ude00\" is not a single character"),
                Arguments.of("seconds", TimeUnit.class, "\"seconds\" is no constant of java.util.concurrent.TimeUnit"),
                Arguments.of("nothing", List.class, "\"nothing\" names no bean and a text cannot be a java.util.List"),
                Arguments.of(null, int.class, "an omitted argument cannot be passed as int"));
    }

    @ParameterizedTest(name = "\"{0}\" to {1}")
    @MethodSource("failures")
    void unconvertibleTextTellsWhy(String text, Class<?> type, String reason) {
        ArgumentConverter.Conversion conversion = converter.convert(text, type);
        assertFalse(conversion.succeeded());
        assertEquals(reason, conversion.failure());
    }

    @Test
    void omittedArgumentIsNullForReferenceTypes() {
        for (Class<?> type : List.of(String.class, Integer.class, Object.class, List.class)) {
            ArgumentConverter.Conversion conversion = converter.convert(null, type);
            assertTrue(conversion.succeeded(), type::getName);
            assertEquals(null, conversion.value());
        }
    }

    @Test
    void beanNameConvertsToTheBeanWhenItFits() {
        List<String> list = new ArrayList<>();
        beans.register("list", list);
        beans.register("answer", 42);

        assertSame(list, converter.convert("list", List.class).value());
        assertSame(list, converter.convert("list", Object.class).value());
        assertEquals(ArgumentConverter.COST_BEAN_EXACT, converter.convert("list", ArrayList.class).cost());
        assertEquals(ArgumentConverter.COST_BEAN_ASSIGNABLE, converter.convert("list", List.class).cost());
        assertEquals(42, converter.convert("answer", int.class).value());
        assertEquals(ArgumentConverter.COST_BEAN_EXACT, converter.convert("answer", int.class).cost());

        ArgumentConverter.Conversion asString = converter.convert("list", String.class);
        assertEquals("list", asString.value(), "a String parameter takes the name itself");
        assertEquals("bean \"list\" is a java.util.ArrayList, not a java.util.Map",
                converter.convert("list", java.util.Map.class).failure());
    }

    @Test
    void costsRankBeanOverTextAndExactOverRounded() {
        beans.register("list", new ArrayList<>());
        assertTrue(converter.convert("list", Object.class).cost()
                < converter.convert("list", String.class).cost());
        assertTrue(converter.convert("x", String.class).cost()
                < converter.convert("x", char.class).cost());
        assertTrue(converter.convert("x", char.class).cost()
                < converter.convert("x", Object.class).cost());
        assertEquals(ArgumentConverter.COST_TEXT_PARSED, converter.convert("0.5", float.class).cost());
        assertEquals(ArgumentConverter.COST_TEXT_LOOSE, converter.convert("0.1", float.class).cost());
        assertEquals(ArgumentConverter.COST_TEXT_PARSED, converter.convert("0.1", double.class).cost());
        assertEquals(ArgumentConverter.COST_TEXT_PARSED, converter.convert("true", boolean.class).cost());
        assertEquals(ArgumentConverter.COST_TEXT_LOOSE, converter.convert("1", boolean.class).cost());
    }
}
