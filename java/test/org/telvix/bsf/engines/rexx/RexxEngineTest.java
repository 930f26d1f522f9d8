package org.telvix.bsf.engines.rexx;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertInstanceOf;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.File;
import java.lang.reflect.Field;
import java.net.URL;
import java.net.URLClassLoader;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.Vector;

import org.apache.bsf.BSFDeclaredBean;
import org.apache.bsf.BSFException;
import org.apache.bsf.BSFManager;
import org.junit.jupiter.api.Test;

/** The engine's registration and bean handling; running scripts needs the native library. */
class RexxEngineTest {

    /** Reaches BSFManager's protected registration tables and declared beans. */
    static final class ProbeManager extends BSFManager {
        static Object engineClassFor(String language) {
            return registeredEngines.get(language);
        }

        BSFDeclaredBean declared(String name) {
            for (Object bean : declaredBeans) {
                if (((BSFDeclaredBean) bean).name.equals(name)) {
                    return (BSFDeclaredBean) bean;
                }
            }
            throw new IllegalArgumentException(name);
        }

        Vector<?> allDeclared() {
            return declaredBeans;
        }
    }

    @Test
    void registerMakesThisEngineTheOneForRexxAndItsExtensions() throws BSFException {
        RexxEngine.register();
        assertEquals(RexxEngine.class.getName(), ProbeManager.engineClassFor("rexx"));
        assertEquals("rexx", BSFManager.getLangFromFilename("hello.rex"));
        assertEquals("rexx", BSFManager.getLangFromFilename("/some/dir/hello.rexx"));
        assertTrue(BSFManager.isLanguageRegistered("rexx"));
    }

    @Test
    void languagesResourceAnnouncesTheEngineWhenReadLast() throws Exception {
        URL[] path = {
            new File(System.getProperty("kelvane.bsfJar")).toURI().toURL(),
            new File(System.getProperty("kelvane.jar")).toURI().toURL(),
            new File(System.getProperty("kelvane.commonsLoggingJar")).toURI().toURL()
        };
        try (URLClassLoader loader = new URLClassLoader(path, ClassLoader.getPlatformClassLoader())) {
            Class<?> manager = Class.forName("org.apache.bsf.BSFManager", true, loader);
            assertEquals(RexxEngine.class.getName(), staticTable(manager, "registeredEngines").get("rexx"));
            java.lang.reflect.Method language = manager.getMethod("getLangFromFilename", String.class);
            assertEquals("rexx", language.invoke(null, "hello.rex"));
            assertEquals("rexx", language.invoke(null, "hello.rexx"));
        }
    }

    private static Map<?, ?> staticTable(Class<?> manager, String name) throws ReflectiveOperationException {
        Field field = manager.getDeclaredField(name);
        field.setAccessible(true);
        return (Map<?, ?>) field.get(null);
    }

    @Test
    void loadingTheEngineWithoutTheLibraryFailsWithTheSearchedPath() {
        RexxEngine.register();
        BSFException e = assertThrows(BSFException.class, () -> new BSFManager().loadScriptingEngine("rexx"));
        String text = String.valueOf(e.getMessage()) + " / " + e.getTargetException();
        assertTrue(text.contains("java.library.path=" + System.getProperty("java.library.path")), text);
        assertTrue(text.contains(System.mapLibraryName(Java4Rexx.LIBRARY_NAME)), text);
    }

    @Test
    void declaredBeansAreReachableFromRexxCommands() throws BSFException {
        ProbeManager manager = new ProbeManager();
        List<String> early = new ArrayList<>();
        manager.declareBean("early", early, List.class);
        RexxEngine engine = new RexxEngine();
        engine.bind(manager, manager.allDeclared());
        RexxAndJava peer = engine.getPeer();

        assertEquals("1", peer.javaCallBSF(new String[] {"invoke", "early", "add", "x"}));
        assertEquals(List.of("x"), early);

        StringBuilder late = new StringBuilder();
        manager.declareBean("late", late, StringBuilder.class);
        engine.declareBean(manager.declared("late"));
        peer.javaCallBSF(new String[] {"invoke", "late", "append", "y"});
        assertEquals("y", late.toString());

        BSFDeclaredBean declared = manager.declared("late");
        manager.undeclareBean("late");
        engine.undeclareBean(declared);
        assertNull(peer.javaCallBSF(new String[] {"lookupBean", "late"}));
    }

    @Test
    void beanDeclaredOnlyWithTheEngineIsRegisteredAndRemoved() throws BSFException {
        ProbeManager manager = new ProbeManager();
        ProbeManager other = new ProbeManager();
        Object bean = new Object();
        other.declareBean("solo", bean, Object.class);
        RexxEngine engine = new RexxEngine();
        engine.bind(manager, null);

        engine.declareBean(other.declared("solo"));
        assertSame(bean, manager.lookupBean("solo"));
        engine.undeclareBean(other.declared("solo"));
        assertNull(manager.lookupBean("solo"));
    }

    @Test
    void misuseIsReportedWithoutRunningAnything() {
        RexxEngine engine = new RexxEngine();
        assertEquals("RexxEngine.eval: the script is null",
                assertThrows(BSFException.class, () -> engine.eval("x.rex", 0, 0, null)).getMessage());
        assertEquals("RexxEngine.apply: the script is null",
                assertThrows(BSFException.class, () -> engine.apply("x.rex", 0, 0, null, null, null)).getMessage());
        assertEquals("the Rexx engine is not initialized or has been terminated",
                assertThrows(BSFException.class, () -> engine.eval("x.rex", 0, 0, "return 1")).getMessage());
        assertEquals("RexxEngine.call: the object must be null or a String of Rexx source, not a java.lang.Integer",
                assertThrows(BSFException.class, () -> engine.call(7, "f", new Object[0])).getMessage());
    }

    @Test
    void terminatedEngineRefusesScripts() throws BSFException {
        RexxEngine engine = new RexxEngine();
        engine.bind(new ProbeManager(), null);
        assertInstanceOf(RexxAndJava.class, engine.getPeer());
        engine.terminate();
        assertThrows(BSFException.class, () -> engine.call(null, "f", null));
        assertNull(engine.getPeer());
    }
}
