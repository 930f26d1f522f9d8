package org.telvix.bsf.engines.rexx;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertInstanceOf;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.math.BigDecimal;
import java.math.BigInteger;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.stream.Stream;

import org.apache.bsf.BSFException;
import org.apache.bsf.BSFManager;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** The command set as a Rexx program reaches it: string arrays into javaCallBSF. */
class BsfCommandsTest {

    private static final String FIELDS = Fixtures.Fields.class.getName();
    private static final String OVERLOADS = Fixtures.Overloads.class.getName();

    private RexxAndJava peer;

    @BeforeEach
    void setUp() {
        peer = new RexxAndJava();
    }

    private String bsf(String... args) throws BSFException {
        return peer.javaCallBSF(args);
    }

    private String failure(String... args) {
        return assertThrows(BSFException.class, () -> peer.javaCallBSF(args)).toString();
    }

    @Test
    void registerBeanKeepsTheObjectUnderTheGivenOrAFreshName() throws BSFException {
        assertEquals("list", bsf("registerBean", "list", "java.util.ArrayList"));
        assertInstanceOf(ArrayList.class, peer.getBeans().lookup("list"));

        String fresh = bsf("registerBean", "", "java.lang.StringBuilder", "abc");
        assertTrue(fresh.startsWith(BeanRegistry.FRESH_NAME_PREFIX), fresh);
        assertEquals("abc", peer.getBeans().lookup(fresh).toString());
        String omitted = bsf("registerBean", null, "java.util.HashMap");
        assertInstanceOf(Map.class, peer.getBeans().lookup(omitted));

        assertEquals("f", bsf("registerBean", "f", FIELDS, "3"));
        assertEquals(3, ((Fixtures.Fields) peer.getBeans().lookup("f")).count);
    }

    @Test
    void lookupAndUnregisterBean() throws BSFException {
        peer.getBeans().register("greeting", "hello");
        peer.getBeans().register("yes", true);
        bsf("registerBean", "list", "java.util.ArrayList");

        assertEquals("hello", bsf("lookupBean", "greeting"));
        assertEquals("1", bsf("lookupBean", "yes"));
        assertEquals("list", bsf("lookupBean", "list"));
        assertNull(bsf("lookupBean", "none"));

        assertEquals("1", bsf("unregisterBean", "list"));
        assertEquals("0", bsf("unregisterBean", "list"));
        assertNull(bsf("lookupBean", "list"));
    }

    @Test
    void invokeCallsInstanceMethodsAndFormatsResults() throws BSFException {
        bsf("registerBean", "list", "java.util.ArrayList");
        assertEquals("1", bsf("invoke", "list", "add", "first"));
        assertEquals("1", bsf("invoke", "list", "add", "\u00e9\u20ac\ud83d\ude00"));
        assertNull(bsf("invoke", "list", "add", "0", null), "a void method returns no value");
        assertEquals("3", bsf("invoke", "list", "size"));
        assertNull(bsf("invoke", "list", "get", "0"), "a null result is no value");
        assertEquals("\u00e9\u20ac\ud83d\ude00", bsf("invoke", "list", "get", "2"));
        assertEquals("0", bsf("invoke", "list", "isEmpty"));
        assertEquals("1", bsf("invoke", "list", "contains", "first"));
    }

    @Test
    void objectResultsBecomeBeansReachableByLaterCalls() throws BSFException {
        bsf("registerBean", "list", "java.util.ArrayList");
        bsf("invoke", "list", "add", "a");
        bsf("invoke", "list", "add", "b");
        String iterator = bsf("invoke", "list", "iterator");
        assertTrue(iterator.startsWith(BeanRegistry.FRESH_NAME_PREFIX), iterator);
        StringBuilder seen = new StringBuilder();
        while (bsf("invoke", iterator, "hasNext").equals("1")) {
            seen.append(bsf("invoke", iterator, "next"));
        }
        assertEquals("ab", seen.toString(), "public methods of a hidden class go through its interface");

        String view = bsf("invoke", "list", "subList", "0", "1");
        assertEquals("1", bsf("invoke", view, "size"));
        String type = bsf("invoke", "list", "getClass");
        assertEquals("java.util.ArrayList", bsf("invoke", type, "getName"));
    }

    static Stream<Arguments> results() {
        return Stream.of(
                Arguments.of(null, null),
                Arguments.of("", ""),
                Arguments.of("text", "text"),
                Arguments.of(Boolean.TRUE, "1"),
                Arguments.of(Boolean.FALSE, "0"),
                Arguments.of('c', "c"),
                Arguments.of((byte) -8, "-8"),
                Arguments.of((short) 300, "300"),
                Arguments.of(70000, "70000"),
                Arguments.of(0, "0"),
                Arguments.of(-128, "-128"),
                Arguments.of(-129, "-129"),
                Arguments.of(1023, "1023"),
                Arguments.of(1024, "1024"),
                Arguments.of(Integer.MIN_VALUE, "-2147483648"),
                Arguments.of((byte) -128, "-128"),
                Arguments.of((short) -32768, "-32768"),
                Arguments.of(1023L, "1023"),
                Arguments.of(Long.MIN_VALUE, "-9223372036854775808"),
                Arguments.of(-5_000_000_000L, "-5000000000"),
                Arguments.of(2.5f, "2.5"),
                Arguments.of(0.1, "0.1"),
                Arguments.of(1e21, "1.0E21"),
                Arguments.of(new BigInteger("123456789012345678901234567890"), "123456789012345678901234567890"),
                Arguments.of(new BigDecimal("1.50"), "1.50"));
    }

    @ParameterizedTest(name = "{0} -> {1}")
    @MethodSource("results")
    void plainResultsCrossAsText(Object value, String text) {
        BeanRegistry beans = new BeanRegistry();
        assertEquals(text, ResultFormatter.format(value, beans));
        assertNull(beans.lookup(BeanRegistry.FRESH_NAME_PREFIX + "1"));
    }

    @Test
    void otherResultsCrossAsBeanNames() {
        BeanRegistry beans = new BeanRegistry();
        StringBuilder builder = new StringBuilder();
        String name = ResultFormatter.format(builder, beans);
        assertSame(builder, beans.lookup(name));
        assertEquals(name, ResultFormatter.format(builder, beans));
    }

    @Test
    void invokeStaticAndStaticFields() throws BSFException {
        assertEquals("42", bsf("invokeStatic", "java.lang.Integer", "parseInt", "42"));
        assertEquals("7", bsf("invokestatic", "java.lang.Math", "max", "3", "7"));
        assertEquals(String.valueOf(Integer.MAX_VALUE), bsf("getStaticValue", "java.lang.Integer", "MAX_VALUE"));
        assertEquals("fields", bsf("getStaticValue", FIELDS, "NAME"));
        String out = bsf("getStaticValue", "java.lang.System", "out");
        assertSame(System.out, peer.getBeans().lookup(out));
        assertEquals("abc", bsf("invokeStatic", "java.lang.String", "join", "", "a", "b", "c"));
    }

    @Test
    void fieldValuesAreReadAndWrittenWithConversion() throws BSFException {
        bsf("registerBean", "f", FIELDS);
        assertEquals("7", bsf("getFieldValue", "f", "count"));
        assertNull(bsf("setFieldValue", "f", "count", "12"));
        assertEquals("12", bsf("getFieldValue", "f", "count"));
        bsf("setFieldValue", "f", "flag", "true");
        assertEquals("1", bsf("getFieldValue", "f", "flag"));
        assertEquals("k", bsf("getFieldValue", "f", "letter"));
        bsf("setFieldValue", "f", "label", "x");
        assertEquals("x", bsf("getFieldValue", "f", "label"));
        bsf("setFieldValue", "f", "label", null);
        assertNull(bsf("getFieldValue", "f", "label"));
        bsf("registerBean", "list", "java.util.ArrayList");
        bsf("setFieldValue", "f", "anything", "list");
        assertSame(peer.getBeans().lookup("list"), ((Fixtures.Fields) peer.getBeans().lookup("f")).anything);
        assertEquals("fields", bsf("getFieldValue", "f", "NAME"), "a static field through a bean");
    }

    @Test
    void commandNamesIgnoreCase() throws BSFException {
        assertEquals("b", bsf("REGISTERBEAN", "b", "java.util.ArrayList"));
        assertEquals("0", bsf("Invoke", "b", "size"));
        assertEquals("1", bsf("unregisterbean", "b"));
    }

    static Stream<Arguments> failures() {
        return Stream.of(
                Arguments.of(new String[] {},
                        "org.apache.bsf.BSFException: no BSF command given; the first argument names one of "
                                + BsfCommands.COMMANDS),
                Arguments.of(new String[] {null, "x"},
                        "org.apache.bsf.BSFException: no BSF command given; the first argument names one of "
                                + BsfCommands.COMMANDS),
                Arguments.of(new String[] {"fly", "x"},
                        "org.apache.bsf.BSFException: unknown BSF command 'fly'; known commands are "
                                + BsfCommands.COMMANDS),
                Arguments.of(new String[] {"registerBean", "x", "java.util.NoSuchThing"},
                        "org.apache.bsf.BSFException: registerBean: no such class: java.util.NoSuchThing"),
                Arguments.of(new String[] {"invokeStatic", "no.such.Type", "run"},
                        "org.apache.bsf.BSFException: invokeStatic: no such class: no.such.Type"),
                Arguments.of(new String[] {"getStaticValue", "java/lang/Integer", "MAX_VALUE"},
                        "org.apache.bsf.BSFException: getStaticValue: no such class: java/lang/Integer"),
                Arguments.of(new String[] {"registerBean", "x"},
                        "org.apache.bsf.BSFException: registerBean: expects a bean name (empty for a fresh one), "
                                + "a class name and the constructor's arguments, got 1 argument(s)"),
                Arguments.of(new String[] {"registerBean", "x", ""},
                        "org.apache.bsf.BSFException: registerBean: the class name is missing"),
                Arguments.of(new String[] {"registerBean", "x", "java.util.AbstractList"},
                        "org.apache.bsf.BSFException: registerBean: class java.util.AbstractList is abstract "
                                + "and cannot be instantiated"),
                Arguments.of(new String[] {"registerBean", "x", "java.util.List"},
                        "org.apache.bsf.BSFException: registerBean: class java.util.List is abstract "
                                + "and cannot be instantiated"),
                Arguments.of(new String[] {"registerBean", "x", "java.lang.Integer", "1", "2"},
                        "org.apache.bsf.BSFException: registerBean: no matching constructor: no public "
                                + "constructor of class java.lang.Integer takes 2 argument(s)"),
                Arguments.of(new String[] {"registerBean", "x", "java.util.ArrayList", "many"},
                        "org.apache.bsf.BSFException: registerBean: no matching constructor: "
                                + "java.util.ArrayList(int): conversion failed on argument 1: \"many\" is not a number; "
                                + "java.util.ArrayList(java.util.Collection): conversion failed on argument 1: "
                                + "\"many\" names no bean and a text cannot be a java.util.Collection"),
                Arguments.of(new String[] {"invoke", "ghost", "size"},
                        "org.apache.bsf.BSFException: invoke: no such bean: ghost"),
                Arguments.of(new String[] {"invoke", "ghost"},
                        "org.apache.bsf.BSFException: invoke: expects a bean name, a method name and the "
                                + "method's arguments, got 1 argument(s)"),
                Arguments.of(new String[] {"getFieldValue", "o", "count"},
                        "org.apache.bsf.BSFException: getFieldValue: there is no public field 'count' of class "
                                + OVERLOADS),
                Arguments.of(new String[] {"getStaticValue", FIELDS, "count"},
                        "org.apache.bsf.BSFException: getStaticValue: there is no public static field 'count' "
                                + "of class " + FIELDS),
                Arguments.of(new String[] {"setFieldValue", "f", "fixed", "1"},
                        "org.apache.bsf.BSFException: setFieldValue: field " + FIELDS + ".fixed is final"),
                Arguments.of(new String[] {"setFieldValue", "f", "count", "x"},
                        "org.apache.bsf.BSFException: setFieldValue: conversion failed on the value for field "
                                + FIELDS + ".count: \"x\" is not a number"),
                Arguments.of(new String[] {"setFieldValue", "f", "count"},
                        "org.apache.bsf.BSFException: setFieldValue: expects a bean name, a field name and the "
                                + "value, got 2 argument(s)"),
                Arguments.of(new String[] {"lookupBean"},
                        "org.apache.bsf.BSFException: lookupBean: expects a bean name, got 0 argument(s)"),
                Arguments.of(new String[] {"invoke", "o", "fail", "broken"},
                        "org.apache.bsf.BSFException: invoke: " + OVERLOADS + ".fail(java.lang.String) threw "
                                + "java.lang.IllegalStateException: broken"));
    }

    /**
     * Every command of the table with an argument count it refuses, and what
     * its own handler says: a command that reached another's handler would
     * say that one's.
     */
    @Test
    void everyCommandReachesItsOwnHandler() {
        Map<String, String> expects = new LinkedHashMap<>();
        expects.put("registerBean", "a bean name (empty for a fresh one), a class name and the constructor's "
                + "arguments");
        expects.put("unregisterBean", "a bean name");
        expects.put("lookupBean", "a bean name");
        expects.put("invoke", "a bean name, a method name and the method's arguments");
        expects.put("invokeStatic", "a class name, a method name and the method's arguments");
        expects.put("getFieldValue", "a bean name and a field name");
        expects.put("setFieldValue", "a bean name, a field name and the value");
        expects.put("getStaticValue", "a class name and a field name");
        expects.put("releaseBean", "one or more bean names");
        expects.put("beginScope", "no arguments");
        expects.put("endScope", "no arguments");
        expects.put("classForName", "a class name");
        expects.put("newArray", "a component type and one length per dimension");
        expects.put("arrayGet", "an array bean and one index per dimension");
        expects.put("arrayPut", "an array bean, one index per dimension and the value");
        expects.put("arrayLength", "an array bean");
        expects.put("iterator", "a bean name");
        expects.put("lastException", "no arguments");
        expects.put("createProxy", "'source' or 'file', the routine's source or file name, and one or more "
                + "interface names");
        expects.put("box", "a primitive type (int, long, double, boolean, char, byte, short, float) and a value");
        assertEquals(List.copyOf(expects.keySet()), BsfCommands.COMMANDS, "the commands, in their order");
        expects.forEach((command, what) -> {
            // Those that take no arguments get one, the others none.
            String[] call = what.equals("no arguments") ? new String[] {command, "x"} : new String[] {command};
            assertEquals("org.apache.bsf.BSFException: " + command + ": expects " + what + ", got "
                    + (call.length - 1) + " argument(s)", failure(call));
        });
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("failures")
    void failureTextSaysWhatWentWrong(String[] call, String text) throws BSFException {
        peer.getBeans().register("o", new Fixtures.Overloads());
        peer.getBeans().register("f", new Fixtures.Fields());
        assertEquals(text, failure(call));
    }

    @Test
    void exceptionThrownByJavaCodeIsKeptAsTarget() {
        peer.getBeans().register("list", new ArrayList<>());
        BSFException e = assertThrows(BSFException.class, () -> bsf("invoke", "list", "get", "5"));
        assertEquals(BSFException.REASON_EXECUTION_ERROR, e.getReason());
        assertInstanceOf(IndexOutOfBoundsException.class, e.getTargetException());
        assertTrue(e.getMessage().startsWith("invoke: java.util.ArrayList.get(int) threw "
                + "java.lang.IndexOutOfBoundsException: "), e.getMessage());
    }

    @Test
    void peerBoundToManagerReachesDeclaredBeansAndSharesItsOwn() throws BSFException {
        BSFManager manager = new BSFManager();
        List<String> names = new ArrayList<>(List.of("ann"));
        manager.declareBean("names", names, List.class);
        RexxAndJava managed = new RexxAndJava(manager);

        assertEquals("1", managed.javaCallBSF(new String[] {"invoke", "names", "add", "bob"}));
        assertEquals("[ann, bob]", names.toString());
        assertEquals("names", managed.javaCallBSF(new String[] {"lookupBean", "names"}));
        managed.javaCallBSF(new String[] {"registerBean", "made", "java.util.TreeMap"});
        assertInstanceOf(java.util.TreeMap.class, manager.lookupBean("made"));
        assertNull(peer.javaCallBSF(new String[] {"lookupBean", "names"}),
                "a stand-alone peer does not see the manager's beans");
    }

    @Test
    void classNamesResolveThroughTheGivenLoader() throws BSFException {
        ClassLoader refusing = new ClassLoader(null) {
            @Override
            protected Class<?> findClass(String name) throws ClassNotFoundException {
                throw new ClassNotFoundException(name);
            }
        };
        RexxAndJava limited = new RexxAndJava(new BeanRegistry(), refusing);
        assertEquals("1", limited.javaCallBSF(new String[] {"invokeStatic", "java.lang.Math", "abs", "-1"}));
        BSFException e = assertThrows(BSFException.class, () -> limited.javaCallBSF(
                new String[] {"registerBean", "f", FIELDS}));
        assertEquals("registerBean: no such class: " + FIELDS, e.getMessage());
    }

    @Test
    void classNamesFollowTheThreadsLoaderFromCallToCall() throws BSFException {
        // The peer has no loader of its own: each call resolves through the
        // thread's, even when the call before named the same member.
        String[] sum = {"invokeStatic", OVERLOADS, "sum", "1", "2"};
        Thread thread = Thread.currentThread();
        ClassLoader own = thread.getContextClassLoader();
        try {
            for (int i = 0; i < 2; i++) {
                thread.setContextClassLoader(Fixtures.class.getClassLoader());
                assertEquals("sum:3", bsf(sum.clone()));
                assertEquals("sum:3", bsf(sum.clone()));
                thread.setContextClassLoader(ClassLoader.getPlatformClassLoader());
                BSFException e = assertThrows(BSFException.class, () -> peer.javaCallBSF(sum.clone()));
                assertEquals("invokeStatic: no such class: " + OVERLOADS, e.getMessage());
            }
        } finally {
            thread.setContextClassLoader(own);
        }
    }
}
