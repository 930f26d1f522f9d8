package org.telvix.bsf.engines.rexx;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

import org.apache.bsf.BSFException;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

class RexxScriptsTest {

    @Test
    void applyBindsParametersOnTheFirstLine() throws BSFException {
        assertEquals("parse arg a, b; return a + b\nexit",
                RexxScripts.withParameters(List.of("a", "b"), "return a + b\nexit"));
        assertEquals("return 1", RexxScripts.withParameters(null, "return 1"));
        assertEquals("return 1", RexxScripts.withParameters(List.of(), "return 1"));
    }

    @Test
    void callPassesArgumentsByPositionAndLeavesNullsOut() throws BSFException {
        assertEquals("return f()", RexxScripts.routineCall("f", new String[0], null));
        assertEquals("return f(arg(1),,arg(3))",
                RexxScripts.routineCall("f", new String[] {"a", null, "c"}, null));
        assertEquals("return greet(arg(1)); greet: return 'hi' arg(1)\n",
                RexxScripts.routineCall("greet", new String[] {"x"}, "greet: return 'hi' arg(1)\n"));
    }

    @ParameterizedTest
    @ValueSource(strings = {"a", "Z9", "_", "!x", "?", "@home", "#1", "$", "x_!?@#$09"})
    void rexxSymbolsAreTakenAsNames(String name) throws BSFException {
        assertEquals("return " + name + "()", RexxScripts.routineCall(name, new String[0], null));
    }

    @ParameterizedTest
    @ValueSource(strings = {"", "1st", "a b", "f(x)", "say 'x'; f", "a.b", "x;", "9", "a-b", "\u00e9t\u00e9", "x\u0660"})
    void namesThatAreNotRexxSymbolsAreRefused(String name) {
        BSFException call = assertThrows(BSFException.class,
                () -> RexxScripts.routineCall(name, new String[0], null));
        assertEquals("the routine name '" + name + "' is not a Rexx symbol", call.getMessage());
        BSFException apply = assertThrows(BSFException.class,
                () -> RexxScripts.withParameters(List.of("ok", name), "nop"));
        assertEquals("the parameter name '" + name + "' is not a Rexx symbol", apply.getMessage());
        assertEquals(BSFException.REASON_INVALID_ARGUMENT, apply.getReason());
    }

    @Test
    void nullAndNonStringNamesAreRefused() {
        assertEquals("the routine name null is not a Rexx symbol", assertThrows(BSFException.class,
                () -> RexxScripts.routineCall(null, new String[0], null)).getMessage());
        assertEquals("the parameter name '7' is not a Rexx symbol", assertThrows(BSFException.class,
                () -> RexxScripts.withParameters(List.of(7), "nop")).getMessage());
    }

    @Test
    void javaArgumentsBecomeTextsOrBeanNames() {
        BeanRegistry beans = new BeanRegistry();
        List<String> list = new ArrayList<>();
        String[] texts = RexxScripts.argumentTexts(Arrays.asList("s", 3, null, true, 'c', 2.5, list), beans);
        assertArrayEquals(new String[] {"s", "3", null, "1", "c", "2.5", texts[6]}, texts);
        assertSame(list, beans.lookup(texts[6]));
        assertArrayEquals(new String[0], RexxScripts.argumentTexts(null, beans));
    }
}
