package org.telvix.bsf.engines.rexx;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertInstanceOf;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.List;
import java.util.Map;
import java.util.TreeSet;
import java.util.concurrent.Callable;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.function.IntSupplier;
import java.util.function.Supplier;
import java.util.stream.Stream;

import org.apache.bsf.BSFException;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** Arrays, class objects, iteration, scopes, the last exception and Rexx routines behind interfaces. */
class MoreCommandsTest {

    /** Stands in for jniRexxStart: records each run and answers with the next scripted result. */
    private final List<String[]> runs = new ArrayList<>();
    private final List<Object> answers = new ArrayList<>();
    private BsfCommands commands;
    private BeanRegistry beans;

    @BeforeEach
    void setUp() {
        beans = new BeanRegistry();
        commands = new BsfCommands(beans, null, (name, source, args) -> {
            runs.add(concat(name, source, args));
            Object answer = answers.isEmpty() ? null : answers.remove(0);
            if (answer instanceof BSFException) {
                throw (BSFException) answer;
            }
            return (String) answer;
        });
    }

    private static String[] concat(String name, String source, String[] args) {
        String[] all = new String[args.length + 2];
        all[0] = name;
        all[1] = source;
        System.arraycopy(args, 0, all, 2, args.length);
        return all;
    }

    private String bsf(String... texts) throws BSFException {
        return commands.execute(texts);
    }

    private String failure(String... texts) {
        return assertThrows(BSFException.class, () -> commands.execute(texts)).getMessage();
    }

    @Test
    void arraysOfPrimitivesObjectsAndSeveralDimensions() throws BSFException {
        String ints = bsf("newArray", "int", "3");
        assertEquals("3", bsf("arrayLength", ints));
        assertEquals("0", bsf("arrayGet", ints, "2"));
        bsf("arrayPut", ints, "1", "42");
        bsf("arrayPut", ints, "2", "1E2");
        assertArrayEquals(new int[] {0, 42, 100}, (int[]) beans.lookup(ints));
        assertEquals("142", bsf("invoke", bsf("invokeStatic", "java.util.Arrays", "stream", ints), "sum"),
                "an int[] passes as itself");

        String chars = bsf("newArray", "char", "2");
        bsf("arrayPut", chars, "0", "k");
        assertEquals("k", bsf("arrayGet", chars, "0"));
        String flags = bsf("newArray", "boolean", "1");
        bsf("arrayPut", flags, "0", "true");
        assertEquals("1", bsf("arrayGet", flags, "0"));

        String names = bsf("newArray", "java.lang.String", "2");
        assertNull(bsf("arrayGet", names, "0"), "a new object array holds nulls");
        bsf("arrayPut", names, "0", "ann");
        beans.register("list", new ArrayList<>());
        String things = bsf("newArray", "java.lang.Object", "1");
        bsf("arrayPut", things, "0", "list");
        assertSame(beans.lookup("list"), ((Object[]) beans.lookup(things))[0], "a bean name puts the bean");

        String grid = bsf("newArray", "double", "2", "3");
        bsf("arrayPut", grid, "1", "2", "0.5");
        assertEquals("0.5", bsf("arrayGet", grid, "1", "2"));
        String row = bsf("arrayGet", grid, "1");
        assertEquals("3", bsf("arrayLength", row));
        assertInstanceOf(int[][].class, beans.lookup(bsf("newArray", "int[]", "2")));
    }

    @Test
    void anArrayTooLargeForTheHeapIsARefusedCommand() {
        // Found by the command fuzz driver: the OutOfMemoryError escaped the command.
        String message = failure("newArray", "java.util.Arrays", "2147483647");
        assertTrue(message.startsWith("newArray") && message.contains("does not fit into the Java heap"), message);
    }

    @Test
    void arraysPassToParametersAndVarargs() throws BSFException {
        String words = bsf("newArray", "java.lang.String", "3");
        bsf("arrayPut", words, "0", "c");
        bsf("arrayPut", words, "1", "a");
        bsf("arrayPut", words, "2", "b");
        bsf("invokeStatic", "java.util.Arrays", "sort", words);
        assertEquals("[a, b, c]", bsf("invokeStatic", "java.util.Arrays", "toString", words));
        assertEquals("a-b-c", bsf("invokeStatic", "java.lang.String", "join", "-", words),
                "an array given for the variable arity parameter is that parameter");
        assertEquals("x-y", bsf("invokeStatic", "java.lang.String", "join", "-", "x", "y"));
        assertEquals("sum:6", bsf("invokeStatic", Fixtures.Overloads.class.getName(), "sum", "1", "2", "3"));
    }

    static Stream<Arguments> arrayFailures() {
        return Stream.of(
                Arguments.of(new String[] {"newArray", "int", "-1"}, "newArray: length 1 is negative: -1"),
                Arguments.of(new String[] {"newArray", "void", "1"}, "newArray: there are no arrays of void"),
                Arguments.of(new String[] {"newArray", "no.Such", "1"}, "newArray: no such class: no.Such"),
                Arguments.of(new String[] {"newArray", "int", "x"},
                        "newArray: conversion failed on length 1: \"x\" is not a number"),
                Arguments.of(new String[] {"arrayGet", "ints", "3"},
                        "arrayGet: index 1 is 3, out of bounds for length 3"),
                Arguments.of(new String[] {"arrayGet", "ints", "0", "0"},
                        "arrayGet: index 1 reaches a java.lang.Integer, not an array"),
                Arguments.of(new String[] {"arrayPut", "ints", "0", "x"},
                        "arrayPut: conversion failed on the value for an element of int[]: \"x\" is not a number"),
                Arguments.of(new String[] {"arrayPut", "ints", "0", null},
                        "arrayPut: conversion failed on the value for an element of int[]: "
                                + "an omitted argument cannot be passed as int"),
                Arguments.of(new String[] {"arrayLength", "list"},
                        "arrayLength: bean list is a java.util.ArrayList, not an array"),
                Arguments.of(new String[] {"arrayGet", "ints"},
                        "arrayGet: expects an array bean and one index per dimension, got 1 argument(s)"));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("arrayFailures")
    void arrayFailuresSayWhatWentWrong(String[] call, String message) {
        beans.register("ints", new int[3]);
        beans.register("list", new ArrayList<>());
        assertEquals(message, failure(call));
    }

    static Stream<Arguments> typeNames() {
        return Stream.of(
                Arguments.of("java.util.Map$Entry", Map.Entry.class),
                Arguments.of("java.util.Map.Entry", Map.Entry.class),
                Arguments.of(Fixtures.class.getName() + ".Overloads", Fixtures.Overloads.class),
                Arguments.of("java.util.AbstractMap.SimpleEntry", java.util.AbstractMap.SimpleEntry.class),
                Arguments.of("int", int.class),
                Arguments.of("java.lang.String[]", String[].class),
                Arguments.of("long[][]", long[][].class));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("typeNames")
    void classForNameFindsNestedClassesPrimitivesAndArrays(String name, Class<?> type) throws BSFException {
        assertSame(type, beans.lookup(bsf("classForName", name)));
    }

    @Test
    void nestedClassNamesWorkWhereverClassesAreNamed() throws BSFException {
        String entry = bsf("registerBean", "", "java.util.AbstractMap.SimpleEntry", "k", "v");
        assertEquals("k=v", bsf("invoke", entry, "toString"));
        assertEquals("no such class: java.util.Map.Nothing",
                failure("classForName", "java.util.Map.Nothing").substring("classForName: ".length()));
    }

    @Test
    void iteratorsOverWhatHoldsElementsGoThroughTheirInterface() throws BSFException {
        beans.register("list", new ArrayList<>(List.of("a", "b")));
        beans.register("map", new java.util.HashMap<>(Map.of("k", 1)));
        beans.register("array", new int[] {4, 5});
        beans.register("vector", new java.util.Vector<>(List.of("v")));
        beans.register("stream", Stream.of("s", "t"));
        String[][] cases = {{"list", "ab"}, {"array", "45"}, {"vector", "v"}, {"stream", "st"}};
        for (String[] c : cases) {
            String it = bsf("iterator", c[0]);
            StringBuilder seen = new StringBuilder();
            while (bsf("invoke", it, "hasNext").equals("1")) {
                seen.append(bsf("invoke", it, "next"));
            }
            assertEquals(c[1], seen.toString(), c[0]);
        }
        String elements = bsf("invoke", "vector", "elements");
        assertEquals("v", bsf("invoke", bsf("iterator", elements), "next"), "an Enumeration");
        String entries = bsf("iterator", "map");
        String entry = bsf("invoke", entries, "next");
        assertEquals("k 1", bsf("invoke", entry, "getKey") + " " + bsf("invoke", entry, "getValue"),
                "a hidden entry class is reached through Map.Entry");
        assertEquals(entries, bsf("iterator", entries), "an iterator is its own");
        beans.register("text", new StringBuilder());
        assertEquals("iterator: bean text is a java.lang.StringBuilder, which holds no elements to iterate",
                failure("iterator", "text"));
    }

    @Test
    void lastExceptionIsTheJavaExceptionOfTheLastFailedCommandOnThisThread() throws Exception {
        assertNull(bsf("lastException"), "nothing failed yet");
        beans.register("list", new ArrayList<>());
        failure("invoke", "list", "get", "5");
        String thrown = bsf("lastException");
        assertInstanceOf(IndexOutOfBoundsException.class, beans.lookup(thrown));
        assertEquals("java.lang.IndexOutOfBoundsException",
                bsf("invoke", bsf("invoke", thrown, "getClass"), "getName"));
        bsf("invoke", "list", "size");
        assertEquals(thrown, bsf("lastException"), "a later success keeps it");

        String refusal = failure("invoke", "list", "get", "first");
        Object refused = beans.lookup(bsf("lastException"));
        assertInstanceOf(BSFException.class, refused, "a call refused before Java ran is the refusal itself");
        assertEquals(refusal, ((BSFException) refused).getMessage());
        beans.register("bad", new Fixtures.Overloads());
        failure("invoke", "bad", "fail", "inner");
        Object wrapped = beans.lookup(bsf("lastException"));
        assertEquals("inner", ((IllegalStateException) wrapped).getMessage());

        ExecutorService other = Executors.newSingleThreadExecutor();
        try {
            assertNull(other.submit(() -> bsf("lastException")).get(), "each thread has its own");
        } finally {
            other.shutdownNow();
        }
    }

    @Test
    void scopeAndReleaseCommands() throws BSFException {
        beans.register("list", new ArrayList<>(List.of("a")));
        String kept = bsf("invoke", "list", "iterator");
        assertEquals("1", bsf("beginScope"));
        String made = bsf("invoke", "list", "iterator");
        assertEquals("2", bsf("beginScope"));
        String inner = bsf("invoke", "list", "listIterator");
        bsf("registerBean", "named", "java.util.ArrayList");
        assertEquals("1", bsf("endScope"));
        assertNull(beans.lookup(inner));
        assertEquals("1", bsf("endScope"));
        assertNull(beans.lookup(made));
        assertTrue(beans.lookup(kept) != null && beans.lookup("named") != null);
        assertEquals("endScope: no scope begun with beginScope is open on this thread", failure("endScope"));

        String one = bsf("invoke", "list", "iterator");
        assertEquals("2", bsf("releaseBean", one, "named", "ghost"));
        assertNull(beans.lookup(one));
        assertNull(beans.lookup("named"));
        assertEquals("beginScope: expects no arguments, got 1 argument(s)", failure("beginScope", "x"));
    }

    @Test
    void proxyMethodsRunTheRoutineWithNameAndArguments() throws BSFException {
        String order = bsf("createProxy", "source", "parse arg m, a, b; return compare(a, b)",
                "java.util.Comparator");
        @SuppressWarnings("unchecked")
        Comparator<Object> comparator = (Comparator<Object>) beans.lookup(order);
        answers.add("-1");
        assertEquals(-1, comparator.compare("x", new StringBuilder("y")));
        String[] run = runs.get(0);
        assertNull(run[0], "source routines run under a default name");
        assertEquals("parse arg m, a, b; return compare(a, b)", run[1]);
        assertEquals("compare", run[2]);
        assertEquals("x", run[3]);
        assertTrue(run[4].startsWith(BeanRegistry.FRESH_NAME_PREFIX), "objects arrive as bean names");
        assertNull(beans.lookup(run[4]), "and leave when the routine returns");

        assertInstanceOf(Comparator.class, beans.lookup(bsf("invoke", order, "reversed")),
                "a default method runs its own Java body");
        assertTrue(comparator.equals(comparator) && !comparator.equals(comparator.reversed()));
        assertEquals(System.identityHashCode(comparator), comparator.hashCode());
        assertTrue(comparator.toString().startsWith("Rexx routine for [interface java.util.Comparator]"));
        assertEquals(1, runs.size(), "equals, hashCode, toString and default methods run no Rexx");
    }

    @Test
    void proxyResultsConvertToTheReturnType() throws BSFException {
        beans.register("list", new ArrayList<>());
        String many = bsf("createProxy", "source", "return arg(1)", IntSupplier.class.getName(),
                Supplier.class.getName(), Runnable.class.getName(), Callable.class.getName());
        Object proxy = beans.lookup(many);
        answers.addAll(List.of("42", "list", "text"));
        assertEquals(42, ((IntSupplier) proxy).getAsInt());
        assertSame(beans.lookup("list"), ((Supplier<?>) proxy).get(), "a bean name returns the bean");
        ((Runnable) proxy).run();
        assertEquals("getAsInt get run", runs.get(0)[2] + " " + runs.get(1)[2] + " " + runs.get(2)[2]);

        answers.add("many");
        IllegalStateException wrong = assertThrows(IllegalStateException.class,
                ((IntSupplier) proxy)::getAsInt);
        assertEquals("the Rexx routine for getAsInt returned \"many\", which is no int: "
                + "\"many\" is not a number", wrong.getMessage());
        answers.add(null);
        assertEquals("the Rexx routine for getAsInt returned no value, which is no int: "
                        + "an omitted argument cannot be passed as int",
                assertThrows(IllegalStateException.class, ((IntSupplier) proxy)::getAsInt).getMessage());

        BSFException failed = new BSFException(BSFException.REASON_EXECUTION_ERROR, "Error 40 in line 1");
        answers.add(failed);
        assertEquals("the Rexx routine for get failed: Error 40 in line 1",
                assertThrows(IllegalStateException.class, ((Supplier<?>) proxy)::get).getMessage());
        answers.add(failed);
        assertSame(failed, assertThrows(BSFException.class, ((Callable<?>) proxy)::call),
                "a method that declares the exception gets it as it is");
    }

    @Test
    void proxiesInATreeSetSortByTheRoutine() throws BSFException {
        // The stand-in compares by length, as the Rexx routine of the documentation does.
        commands = new BsfCommands(beans, null, (name, source, args) ->
                Integer.toString(Integer.compare(args[1].length(), args[2].length())));
        String byLength = commands.execute(new String[] {"createProxy", "source", "-", "java.util.Comparator"});
        String sorted = commands.execute(new String[] {"registerBean", "", "java.util.TreeSet", byLength});
        for (String word : List.of("pear", "fig", "banana")) {
            commands.execute(new String[] {"invoke", sorted, "add", word});
        }
        assertInstanceOf(TreeSet.class, beans.lookup(sorted));
        assertEquals("[fig, pear, banana]", beans.lookup(sorted).toString());
    }

    @Test
    void routinesFromFiles(@TempDir Path dir) throws Exception {
        Path file = dir.resolve("answer.rex");
        Files.write(file, "return 42 /* \u00e9 */".getBytes(StandardCharsets.UTF_8));
        String proxy = bsf("createProxy", "FILE", file.toString(), IntSupplier.class.getName());
        answers.add("42");
        assertEquals(42, ((IntSupplier) beans.lookup(proxy)).getAsInt());
        assertEquals(file.toString(), runs.get(0)[0]);
        assertEquals("return 42 /* \u00e9 */", runs.get(0)[1]);
        assertTrue(failure("createProxy", "file", dir.resolve("none.rex").toString(), "java.lang.Runnable")
                .startsWith("createProxy: cannot read the routine's file " + dir.resolve("none.rex")));
    }

    static Stream<Arguments> proxyFailures() {
        return Stream.of(
                Arguments.of(new String[] {"createProxy", "text", "x", "java.lang.Runnable"},
                        "createProxy: the routine is given as 'source' or 'file', not 'text'"),
                Arguments.of(new String[] {"createProxy", "source", "x", "java.util.ArrayList"},
                        "createProxy: java.util.ArrayList is not a public interface"),
                Arguments.of(new String[] {"createProxy", "source", "x"},
                        "createProxy: expects 'source' or 'file', the routine's source or file name, and one "
                                + "or more interface names, got 2 argument(s)"));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("proxyFailures")
    void proxyFailuresSayWhatWentWrong(String[] call, String message) {
        assertEquals(message, failure(call));
    }

    @Test
    void aPeerWithoutRunnerRefusesProxies() {
        BsfCommands plain = new BsfCommands(new BeanRegistry(), null);
        BSFException e = assertThrows(BSFException.class, () -> plain.execute(
                new String[] {"createProxy", "source", "x", "java.lang.Runnable"}));
        assertEquals("createProxy: this peer runs no Rexx routines", e.getMessage());
    }
}
