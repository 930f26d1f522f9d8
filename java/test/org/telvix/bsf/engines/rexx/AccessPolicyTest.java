package org.telvix.bsf.engines.rexx;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.List;

import org.apache.bsf.BSFException;
import org.junit.jupiter.api.Test;
import org.telvix.bsf.engines.rexx.host.PolicyHost;

/** The access policy's verdicts as the commands meet them, without a script. */
class AccessPolicyTest {

    private final List<RexxAccessPolicy.Refusal> reported = new ArrayList<>();

    private RexxAccessPolicy hostOnly() {
        return RexxAccessPolicy.untrusted().named("host").allowMember(PolicyHost.class, "open", "greet", "join", "new")
                .withListener(reported::add);
    }

    private static String[] command(String... texts) {
        return texts;
    }

    @Test
    void membersOpenOneByOneThroughEveryOverloadVarargsFormAndField() throws BSFException {
        BsfCommands commands = new BsfCommands(new BeanRegistry(), null, null, hostOnly());
        String host = commands.execute(command("registerBean", "h", PolicyHost.class.getName()));
        assertEquals("hello ada", commands.execute(command("invoke", host, "greet", "ada")));
        assertEquals("hello ada hello ada", commands.execute(command("invoke", host, "greet", "ada", "2")));
        assertEquals("a+b+c", commands.execute(command("invokeStatic", PolicyHost.class.getName(), "join", "a", "b", "c")));
        assertEquals("o", commands.execute(command("getFieldValue", host, "open")));
        for (String[] refused : List.of(
                command("invoke", host, "secret"),
                command("getFieldValue", host, "closed"),
                command("setFieldValue", host, "closed", "x"),
                command("invoke", host, "toString"),
                command("invoke", host, "getClass"),
                command("registerBean", "", "java.lang.StringBuilder"),
                command("invokeStatic", "java.lang.Math", "abs", "-1"),
                command("newArray", "java.lang.Thread", "1"),
                command("classForName", PolicyHost.class.getName()),
                command("createProxy", "source", "return 1", "java.lang.Runnable"))) {
            BSFException e = assertThrows(BSFException.class, () -> commands.execute(refused), refused[0]);
            assertTrue(e.getMessage().startsWith(refused[0] + ": refused by the access policy 'host': "),
                    e.getMessage());
        }
        // Outside a run each refusal is reported at once.
        assertEquals(10, reported.size(), reported.toString());
        assertEquals("secret", reported.get(0).getMember());
        assertEquals(PolicyHost.class.getName(), reported.get(0).getClassName());
    }

    @Test
    void whatAlwaysStaysRefusedWhateverTheRulesSay() throws BSFException {
        RexxAccessPolicy generous = RexxAccessPolicy.untrusted().allowPackage("java.lang.*")
                .allowClass("java.lang.Runtime", "java.lang.System", "java.lang.Class", "java.lang.Thread")
                .allowCommand("classForName");
        BeanRegistry beans = new BeanRegistry();
        BsfCommands commands = new BsfCommands(beans, null, null, generous);
        beans.register("loader", ClassLoader.getSystemClassLoader());
        String string = commands.execute(command("classForName", "java.lang.String"));
        for (String[] refused : List.of(
                command("invokeStatic", "java.lang.Runtime", "getRuntime"),
                command("invokeStatic", "java.lang.System", "exit", "1"),
                command("invokeStatic", "java.lang.System", "getenv", "PATH"),
                command("invoke", string, "getMethod", "length"),
                command("invoke", string, "getClassLoader"),
                command("invoke", "loader", "loadClass", "java.lang.String"),
                command("registerBean", "", "java.lang.Thread"),
                command("registerBean", "", "java.lang.ProcessBuilder", "true"),
                command("invokeStatic", "java.lang.invoke.MethodHandles", "lookup"))) {
            BSFException e = assertThrows(BSFException.class, () -> commands.execute(refused), refused[2]);
            assertTrue(e.getMessage().contains("refused by the access policy"), e.getMessage());
        }
        assertEquals("java.lang.String", commands.execute(command("invoke", string, "getName")));
        assertEquals("3", commands.execute(command("invokeStatic", "java.lang.Math", "abs", "-3")));
    }

    @Test
    void anInterfaceRuleOpensItsMethodsOnEveryBeanAndDenyWins() throws BSFException {
        BeanRegistry beans = new BeanRegistry();
        beans.register("list", new ArrayList<>(List.of("a", "b")));
        RexxAccessPolicy lists = RexxAccessPolicy.untrusted().allowClass("java.util.List")
                .denyMember("java.util.List", "clear");
        BsfCommands commands = new BsfCommands(beans, null, null, lists);
        assertEquals("2", commands.execute(command("invoke", "list", "size")));
        assertThrows(BSFException.class, () -> commands.execute(command("invoke", "list", "clear")));
        BsfCommands denying = new BsfCommands(beans, null, null, RexxAccessPolicy.full().denyClass("java.util.List"));
        assertThrows(BSFException.class, () -> denying.execute(command("invoke", "list", "size")));
        assertEquals("2", new BsfCommands(beans, null, null, RexxAccessPolicy.full())
                .execute(command("invoke", "list", "size")));
    }

    @Test
    void aVerdictIsThePoliciesOwnThoughTheMembersAreShared() throws BSFException {
        BeanRegistry beans = new BeanRegistry();
        beans.register("h", new PolicyHost());
        RexxAndJava full = new RexxAndJava(beans, null, RexxAccessPolicy.full());
        RexxAndJava untrusted = full.withAccessPolicy(hostOnly());
        // The full peer's calls keep their members and sites first.
        for (int i = 0; i < 3; i++) {
            assertEquals("s", full.javaCallBSF(command("invoke", "h", "secret")));
            assertEquals("c", full.javaCallBSF(command("getFieldValue", "h", "closed")));
        }
        assertThrows(BSFException.class, () -> untrusted.javaCallBSF(command("invoke", "h", "secret")));
        assertThrows(BSFException.class, () -> untrusted.javaCallBSF(command("getFieldValue", "h", "closed")));
        assertEquals("s", full.javaCallBSF(command("invoke", "h", "secret")));
        assertEquals(untrusted, full.withAccessPolicy(untrusted.getAccessPolicy()));
        assertEquals(full.getBeans(), untrusted.getBeans());
    }

    @Test
    void theReadyPoliciesByNameAndFromTheProperty() {
        assertEquals(RexxAccessPolicy.full(), RexxAccessPolicy.of("FULL"));
        assertEquals(RexxAccessPolicy.untrusted(), RexxAccessPolicy.of(" untrusted "));
        assertThrows(IllegalArgumentException.class, () -> RexxAccessPolicy.of("lenient"));
        assertThrows(IllegalArgumentException.class, () -> RexxAccessPolicy.untrusted().allowCommand("invoke"));
        String before = System.getProperty(RexxAccessPolicy.PROPERTY);
        try {
            System.setProperty(RexxAccessPolicy.PROPERTY, "untrusted");
            assertEquals(RexxAccessPolicy.untrusted(), new RexxAndJava().getAccessPolicy());
        } finally {
            if (before == null) {
                System.clearProperty(RexxAccessPolicy.PROPERTY);
            } else {
                System.setProperty(RexxAccessPolicy.PROPERTY, before);
            }
        }
        assertEquals(RexxAccessPolicy.full(), new RexxAndJava().getAccessPolicy());
    }
}
