package org.telvix.bsf.engines.rexx;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.util.ArrayList;
import java.util.List;
import java.util.stream.Stream;

import org.apache.bsf.BSFException;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** Overload choice, seen through the "invoke" command as a Rexx program sees it. */
class MethodSelectorTest {

    private RexxAndJava peer;

    @BeforeEach
    void setUp() throws BSFException {
        peer = new RexxAndJava();
        peer.getBeans().register("o", new Fixtures.Overloads());
        peer.getBeans().register("list", new ArrayList<>(List.of("x")));
        peer.getBeans().register("sb", new StringBuilder("sb"));
    }

    private String invoke(String method, String... args) throws BSFException {
        String[] call = new String[args.length + 3];
        call[0] = "invoke";
        call[1] = "o";
        call[2] = method;
        System.arraycopy(args, 0, call, 3, args.length);
        return peer.javaCallBSF(call);
    }

    static Stream<Arguments> choices() {
        return Stream.of(
                // A plain text prefers String; a number text the narrowest number type.
                Arguments.of("m", new String[] {"hello"}, "String:hello"),
                Arguments.of("m", new String[] {"5"}, "String:5"),
                Arguments.of("numbers", new String[] {"5"}, "int:5"),
                Arguments.of("numbers", new String[] {"5000000000"}, "long:5000000000"),
                Arguments.of("numbers", new String[] {"0.5"}, "float:0.5"),
                Arguments.of("numbers", new String[] {"0.1"}, "double:0.1"),
                // "1" is a number before it is a boolean; "true" is only a boolean.
                Arguments.of("m", new String[] {"1"}, "String:1"),
                Arguments.of("flag", new String[] {"1"}, "int:1"),
                Arguments.of("flag", new String[] {"true"}, "boolean:true"),
                // A bean name goes to the most specific type the bean fits.
                Arguments.of("m", new String[] {"list"}, "List:[x]"),
                Arguments.of("m", new String[] {"sb"}, "Object:sb"),
                // An omitted argument matches every reference type; the Integer one is alone.
                Arguments.of("nullable", new String[] {null}, "Integer:null"),
                Arguments.of("nullable", new String[] {"12"}, "Integer:12"),
                Arguments.of("unit", new String[] {"DAYS"}, "unit:DAYS"),
                // Fixed arity wins over variable arity; variable arity takes the rest.
                Arguments.of("join", new String[] {"a", "b"}, "fixed:ab"),
                Arguments.of("join", new String[] {"-", "a", "b", "c"}, "varargs:a-b-c"),
                Arguments.of("join", new String[] {"-"}, "varargs:"),
                Arguments.of("sum", new String[] {"1", "2", "3"}, "sum:6"),
                Arguments.of("sum", new String[] {}, "sum:0"));
    }

    @ParameterizedTest(name = "{0}{1} -> {2}")
    @MethodSource("choices")
    void chosenOverload(String method, String[] args, String expected) throws BSFException {
        assertEquals(expected, invoke(method, args));
    }

    static Stream<Arguments> jdkChoices() {
        return Stream.of(
                Arguments.of(new String[] {"invokeStatic", "java.lang.Math", "abs", "-5"}, "5"),
                Arguments.of(new String[] {"invokeStatic", "java.lang.Math", "abs", "-2.5"}, "2.5"),
                Arguments.of(new String[] {"invokeStatic", "java.lang.Math", "max", "3", "10"}, "10"),
                Arguments.of(new String[] {"invokeStatic", "java.lang.Character", "isDigit", "7"}, "1"),
                Arguments.of(new String[] {"invokeStatic", "java.lang.String", "valueOf", "1"}, "1"),
                Arguments.of(new String[] {"invokeStatic", "java.lang.String", "format", "%s+%s", "a", "b"}, "a+b"),
                Arguments.of(new String[] {"invokeStatic", "java.lang.Integer", "toHexString", "255"}, "ff"),
                Arguments.of(new String[] {"invoke", "list", "remove", "0"}, "x"),
                Arguments.of(new String[] {"invoke", "sb", "append", "!"}, "sb"),
                Arguments.of(new String[] {"invoke", "sb", "insert", "0", "["}, "sb"));
    }

    @ParameterizedTest(name = "{0} -> {1}")
    @MethodSource("jdkChoices")
    void chosenJdkOverload(String[] call, String expected) throws BSFException {
        assertEquals(expected, peer.javaCallBSF(call));
    }

    @Test
    void builderMethodsReturnTheBeanAndActOnIt() throws BSFException {
        peer.javaCallBSF(new String[] {"invoke", "sb", "append", "!"});
        peer.javaCallBSF(new String[] {"invoke", "sb", "insert", "0", "["});
        assertEquals("[sb!", peer.getBeans().lookup("sb").toString());
    }

    static Stream<Arguments> refusals() {
        return Stream.of(
                Arguments.of(new String[] {"nothing"},
                        "invoke: no matching method: there is no public method 'nothing' of class "
                                + Fixtures.Overloads.class.getName()),
                Arguments.of(new String[] {"numbers", "1", "2"},
                        "invoke: no matching method: no public method 'numbers' of class "
                                + Fixtures.Overloads.class.getName() + " takes 2 argument(s)"),
                Arguments.of(new String[] {"unit", "weeks"},
                        "invoke: no matching method: "
                                + Fixtures.Overloads.class.getName()
                                + ".unit(java.util.concurrent.TimeUnit): conversion failed on argument 1: "
                                + "\"weeks\" is no constant of java.util.concurrent.TimeUnit"),
                Arguments.of(new String[] {"pair", "a", "b"},
                        "invoke: ambiguous call of method 'pair' of class "
                                + Fixtures.Overloads.class.getName() + ": "
                                + Fixtures.Overloads.class.getName() + ".pair(java.lang.Object, java.lang.String) and "
                                + Fixtures.Overloads.class.getName() + ".pair(java.lang.String, java.lang.Object)"
                                + " fit the arguments equally well"));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("refusals")
    void refusedCallSaysWhy(String[] call, String message) {
        String[] args = new String[call.length - 1];
        System.arraycopy(call, 1, args, 0, args.length);
        BSFException e = assertThrows(BSFException.class, () -> invoke(call[0], args));
        assertEquals(message, e.getMessage());
    }

    @Test
    void everyFailedCandidateIsListedWithItsArgument() {
        BSFException e = assertThrows(BSFException.class, () -> invoke("numbers", "many"));
        String prefix = Fixtures.Overloads.class.getName() + ".numbers(";
        for (String type : List.of("int", "long", "float", "double")) {
            String expected = prefix + type + "): conversion failed on argument 1: \"many\" is not a number";
            assertEquals(true, e.getMessage().contains(expected), e.getMessage());
        }
    }

    @Test
    void conversionFailureNamesTheArgumentPosition() {
        BSFException e = assertThrows(BSFException.class, () -> peer.javaCallBSF(
                new String[] {"invoke", "list", "add", "first", "x"}));
        assertEquals(true, e.getMessage().contains(
                "java.util.ArrayList.add(int, java.lang.Object): conversion failed on argument 1: "
                        + "\"first\" is not a number"), e.getMessage());
    }
}
