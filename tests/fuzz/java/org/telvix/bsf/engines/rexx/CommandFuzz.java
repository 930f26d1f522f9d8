package org.telvix.bsf.engines.rexx;

import java.util.ArrayList;
import java.util.List;
import java.util.Random;

import org.apache.bsf.BSFException;

/**
 * A fuzz driver for the command layer, plain Java with a fixed seed: random
 * {@code BSF} calls (commands, class and member names, argument counts and
 * texts of every shape) go to a peer's {@code javaCallBSF}, and random texts
 * convert to every parameter type. A call may fail only with a
 * {@link BSFException}; a conversion never throws, and one that succeeds
 * gives a value of the type asked for.
 *
 * <p>Arguments: the number of calls (default 20000) and the seed (default
 * 19). It prints one line "fuzz: N passed, M failed" and exits 1 on the
 * first fault, printing the call that showed it.
 */
public final class CommandFuzz {

    private static final String[] COMMANDS = {
        "registerBean", "unregisterBean", "lookupBean", "invoke", "invokeStatic", "getFieldValue",
        "setFieldValue", "getStaticValue", "releaseBean", "beginScope", "endScope", "classForName",
        "newArray", "arrayGet", "arrayPut", "arrayLength", "iterator", "lastException", "INVOKE", "noSuchCommand", "",
    };

    private static final String[] CLASSES = {
        "java.lang.String", "java.lang.StringBuilder", "java.util.ArrayList", "java.util.HashMap",
        "java.lang.Math", "java.lang.Integer", "java.lang.Character", "java.util.Arrays", "int", "int[]",
        "java.lang.String[][]", "java.util.concurrent.TimeUnit", "java.lang.Object", "java.lang.Long",
        "java.math.BigDecimal", "no.such.Type",
    };

    private static final String[] MEMBERS = {
        "valueOf", "toString", "length", "add", "get", "put", "size", "append", "charAt", "substring",
        "max", "min", "abs", "parseInt", "toHexString", "isEmpty", "MAX_VALUE", "MIN_VALUE", "SECONDS",
        "equals", "hashCode", "compareTo", "asList", "fill", "sort", "indexOf", "getClass", "<init>", "",
    };

    private static final String[] TEXTS = {
        "", "0", "1", "-1", "3", "2147483647", "2147483648", "-9223372036854775809", "1e308", "1e309",
        "0x10", "1.5", " 7 ", "NaN", "true", "false", "a", "ab", "\u00e9", "\ud800", "\u0000", "\uffff",
        "SECONDS", "x".repeat(300), "9".repeat(40), "-0", "+5", "1,2", ".", "..", "1.", ".5",
    };

    private static final Class<?>[] TYPES = {
        int.class, long.class, short.class, byte.class, char.class, boolean.class, float.class, double.class,
        Integer.class, Long.class, Character.class, Boolean.class, Double.class, String.class, Object.class,
        CharSequence.class, Number.class, java.util.concurrent.TimeUnit.class, java.util.List.class,
        int[].class, java.math.BigDecimal.class,
    };

    private CommandFuzz() {
    }

    public static void main(String[] args) {
        int calls = args.length > 0 ? Integer.parseInt(args[0]) : 20000;
        long seed = args.length > 1 ? Long.parseLong(args[1]) : 19;
        Random random = new Random(seed);
        RexxAndJava peer = new RexxAndJava();
        ArgumentConverter converter = new ArgumentConverter(peer.getBeans());
        List<String> beans = new ArrayList<>();
        int passed = 0;
        for (int i = 0; i < calls; i++) {
            String[] call = randomCall(random, beans);
            try {
                String result = peer.javaCallBSF(call);
                if (result != null && call[0].equalsIgnoreCase("registerBean")) {
                    beans.add(result);
                }
            } catch (BSFException expected) {
                // A refused call is what a bad call gets.
            } catch (Throwable t) {
                fail("call " + i + " " + String.join("|", printable(call)), t);
            }
            String text = random.nextInt(8) == 0 ? null : pick(random, TEXTS, beans);
            Class<?> type = TYPES[random.nextInt(TYPES.length)];
            try {
                ArgumentConverter.Conversion conversion = converter.convert(text, type);
                if (conversion.succeeded() && conversion.value() != null
                        && !ArgumentConverter.boxed(type).isInstance(conversion.value())) {
                    fail("conversion of \"" + text + "\" to " + type.getName() + " gave a "
                            + conversion.value().getClass().getName(), null);
                }
            } catch (Throwable t) {
                fail("conversion of \"" + text + "\" to " + type.getName(), t);
            }
            passed++;
        }
        System.out.println("fuzz: " + passed + " passed, 0 failed");
    }

    private static String[] randomCall(Random random, List<String> beans) {
        int count = 1 + random.nextInt(7);
        String[] call = new String[count];
        call[0] = COMMANDS[random.nextInt(COMMANDS.length)];
        for (int a = 1; a < count; a++) {
            switch (random.nextInt(5)) {
                case 0 -> call[a] = CLASSES[random.nextInt(CLASSES.length)];
                case 1 -> call[a] = MEMBERS[random.nextInt(MEMBERS.length)];
                case 2 -> call[a] = random.nextInt(6) == 0 ? null : pick(random, TEXTS, beans);
                case 3 -> call[a] = beans.isEmpty() ? "" : beans.get(random.nextInt(beans.size()));
                default -> call[a] = randomText(random);
            }
        }
        return call;
    }

    private static String pick(Random random, String[] texts, List<String> beans) {
        return !beans.isEmpty() && random.nextInt(4) == 0 ? beans.get(random.nextInt(beans.size()))
                : texts[random.nextInt(texts.length)];
    }

    private static String randomText(Random random) {
        StringBuilder text = new StringBuilder();
        int length = random.nextInt(12);
        for (int c = 0; c < length; c++) {
            text.append((char) (random.nextInt(4) == 0 ? random.nextInt(0x10000) : 0x20 + random.nextInt(0x5f)));
        }
        return text.toString();
    }

    private static String[] printable(String[] call) {
        String[] shown = new String[call.length];
        for (int i = 0; i < call.length; i++) {
            shown[i] = call[i] == null ? "<omitted>" : call[i].length() > 40 ? call[i].substring(0, 40) + "..." : call[i];
        }
        return shown;
    }

    private static void fail(String what, Throwable t) {
        System.out.println("FAIL: " + what);
        if (t != null) {
            t.printStackTrace(System.out);
        }
        System.out.println("fuzz: 0 passed, 1 failed");
        System.exit(1);
    }
}
