package org.telvix.bsf.engines.rexx;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotSame;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertSame;

import java.io.File;
import java.lang.ref.WeakReference;
import java.lang.reflect.Method;
import java.net.URL;
import java.net.URLClassLoader;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.function.Function;

import org.apache.bsf.BSFException;
import org.junit.jupiter.api.Test;

/** Choices made once and reused must be the choices a fresh selection makes. */
class MemberCacheTest {

    /** Texts of every shape that matters, some of them bean names, in an order that mixes shapes. */
    private static final String[] TEXTS = {
        "1", "0", "7", "300", "70000", "3000000000", "99999999999999999999", "0.1", "0.5", "2.0",
        "1E3", "1e400", "-0", "+5", "007", " 12 ", "x", "true", "FALSE", "", "list", "sb", "seven",
        null, "SECONDS", "123456789012345678", "16777217", "-", "+"};

    private static BeanRegistry beans() {
        BeanRegistry beans = new BeanRegistry();
        beans.register("list", new ArrayList<String>());
        beans.register("sb", new StringBuilder());
        beans.register("seven", 7);
        return beans;
    }

    /** The outcome of a choice as comparable text: the member and its arguments, or the failure. */
    private static String outcome(Chooser chooser) {
        try {
            MethodSelector.Choice choice = chooser.choose();
            return MethodSelector.signature(choice.executable()) + " "
                    + Arrays.deepToString(choice.arguments());
        } catch (BSFException e) {
            return "failed: " + e.getMessage();
        }
    }

    private interface Chooser {
        MethodSelector.Choice choose() throws BSFException;
    }

    @Test
    void cachedChoicesEqualFreshOnesForEveryShape() {
        ArgumentConverter converter = new ArgumentConverter(beans());
        List<MemberCache.Group> groups = List.of(
                MemberCache.methods(Fixtures.Overloads.class, "m"),
                MemberCache.methods(Fixtures.Overloads.class, "numbers"),
                MemberCache.methods(Fixtures.Overloads.class, "flag"),
                MemberCache.methods(Fixtures.Overloads.class, "nullable"),
                MemberCache.methods(Fixtures.Overloads.class, "unit"),
                MemberCache.staticMethods(Fixtures.Overloads.class, "sum"),
                MemberCache.staticMethods(Math.class, "abs"),
                MemberCache.staticMethods(Character.class, "isDigit"),
                MemberCache.constructors(StringBuilder.class));
        for (int round = 0; round < 3; round++) {
            for (MemberCache.Group group : groups) {
                for (String text : TEXTS) {
                    String[] call = {"invoke", "bean", "name", text};
                    assertEquals(outcome(() -> group.select(call, 3, converter)),
                            outcome(() -> group.choose(call, 3, converter)),
                            group.candidates() + " with " + text + " in round " + round);
                }
            }
        }
    }

    @Test
    void cachedChoicesOfTwoArgumentsAndVarargs() {
        ArgumentConverter converter = new ArgumentConverter(beans());
        List<MemberCache.Group> groups = List.of(
                MemberCache.staticMethods(Math.class, "max"),
                MemberCache.methods(Fixtures.Overloads.class, "join"),
                MemberCache.methods(Fixtures.Overloads.class, "pair"),
                MemberCache.staticMethods(String.class, "format"));
        String[] some = {"1", "0.1", "3000000000", "x", "sb", "seven", null, "true"};
        for (int round = 0; round < 4; round++) {
            for (MemberCache.Group group : groups) {
                for (String a : some) {
                    for (String b : some) {
                        String[] call = round % 2 == 0 ? new String[] {"invokeStatic", "type", "name", a, b}
                                : new String[] {"invokeStatic", "type", "name", "%s", a, b};
                        assertEquals(outcome(() -> group.select(call, 3, converter)),
                                outcome(() -> group.choose(call, 3, converter)),
                                group.candidates() + " with " + Arrays.toString(call));
                    }
                }
            }
        }
    }

    /**
     * A loader below ours that defines the fixtures itself, as a loader of
     * scripts' classes would: the cache keeps their members on the classes.
     */
    private static final class FixturesLoader extends URLClassLoader {
        FixturesLoader(URL tests) {
            super(new URL[] {tests}, MemberCacheTest.class.getClassLoader());
        }

        @Override
        protected Class<?> loadClass(String name, boolean resolve) throws ClassNotFoundException {
            if (!name.startsWith(Fixtures.class.getName())) {
                return super.loadClass(name, resolve);
            }
            synchronized (getClassLoadingLock(name)) {
                Class<?> type = findLoadedClass(name);
                return type != null ? type : findClass(name);
            }
        }
    }

    /** Makers of loaders of the fixtures: one unrelated to ours, and one below it. */
    private static final List<Function<URL, URLClassLoader>> FIXTURE_LOADERS = List.of(
            tests -> new URLClassLoader(new URL[] {tests}, ClassLoader.getPlatformClassLoader()),
            FixturesLoader::new);

    @Test
    void threadsFillingOneCacheAtOnceGetTheRightChoices() throws Exception {
        // A class of its own loader, so that the cache starts empty and the threads race to fill it.
        URL tests = Fixtures.class.getProtectionDomain().getCodeSource().getLocation();
        try (URLClassLoader loader = new FixturesLoader(tests)) {
            Class<?> fresh = loader.loadClass(Fixtures.Overloads.class.getName());
            ArgumentConverter converter = new ArgumentConverter(beans());
            ExecutorService pool = Executors.newFixedThreadPool(8);
            try {
                List<Future<List<String>>> results = new ArrayList<>();
                for (int t = 0; t < 8; t++) {
                    int offset = t;
                    results.add(pool.submit(() -> {
                        List<String> wrong = new ArrayList<>();
                        for (int i = 0; i < TEXTS.length * 4; i++) {
                            String text = TEXTS[(i + offset) % TEXTS.length];
                            MemberCache.Group group = MemberCache.methods(fresh, i % 2 == 0 ? "m" : "numbers");
                            String[] call = {"invoke", "bean", "name", text};
                            String want = outcome(() -> group.select(call, 3, converter));
                            String got = outcome(() -> group.choose(call, 3, converter));
                            if (!want.equals(got)) {
                                wrong.add(text + ": " + got + " instead of " + want);
                            }
                        }
                        return wrong;
                    }));
                }
                for (Future<List<String>> result : results) {
                    assertEquals(List.of(), result.get());
                }
            } finally {
                pool.shutdownNow();
            }
        }
    }

    @Test
    void everyCallReachesTheMember() throws BSFException {
        RexxAndJava peer = new RexxAndJava();
        peer.getBeans().register("list", new ArrayList<String>());
        for (int i = 1; i <= 3; i++) {
            peer.javaCallBSF(new String[] {"invoke", "list", "add", "x"});
            assertEquals(String.valueOf(i), peer.javaCallBSF(new String[] {"invoke", "list", "size"}));
        }
    }

    @Test
    void oneMemberNameOnBeansOfSeveralClassesTakesEachClasssMember() throws Exception {
        // Calls that name one member on different classes, in turn and from
        // several threads at once, each reach their own class's member.
        RexxAndJava peer = new RexxAndJava();
        peer.getBeans().register("list", new ArrayList<>(List.of("a")));
        peer.getBeans().register("map", new java.util.HashMap<>(java.util.Map.of("a", 1, "b", 2)));
        peer.getBeans().register("text", "abc");
        peer.getBeans().register("fields", new Fixtures.Fields());
        String[][] calls = {
            {"invoke", "list", "size"}, {"invoke", "map", "size"}, {"invoke", "text", "length"},
            {"invoke", "list", "isEmpty"}, {"invoke", "map", "isEmpty"},
            {"getFieldValue", "fields", "count"},
            {"invokeStatic", "java.lang.Math", "abs", "-1"},
            {"invokeStatic", "java.lang.Math", "min", "-1", "2"},
            {"invokeStatic", "java.lang.StrictMath", "min", "-3", "2"},
            {"invokeStatic", "java.lang.Math", "min", "1.5", "2"},
        };
        String[] answers = {"1", "2", "3", "0", "0", "7", "1", "-1", "-3", "1.5"};
        ExecutorService pool = Executors.newFixedThreadPool(4);
        try {
            List<Future<List<String>>> wrong = new ArrayList<>();
            for (int t = 0; t < 4; t++) {
                int shift = t;
                wrong.add(pool.submit(() -> {
                    List<String> found = new ArrayList<>();
                    for (int i = 0; i < 2000; i++) {
                        int k = (i + shift) % calls.length;
                        String got = peer.javaCallBSF(calls[k].clone());
                        if (!answers[k].equals(got)) {
                            found.add(Arrays.toString(calls[k]) + " gave " + got);
                        }
                    }
                    return found;
                }));
            }
            for (Future<List<String>> f : wrong) {
                assertEquals(List.of(), f.get());
            }
        } finally {
            pool.shutdownNow();
        }
    }

    @Test
    void classesOfADroppedLoaderAreCollected() throws Exception {
        assertEachLoaderCollected(MemberCacheTest::useAndDrop, "the member cache keeps no class loader alive");
    }

    @Test
    void aPeerThatStaysKeepsNoLoaderOfBeansItReleased() throws Exception {
        // A peer remembers what its last calls reached; for the class of a
        // bean from another loader that must not outlast the bean.
        RexxAndJava peer = new RexxAndJava();
        assertEachLoaderCollected(loader -> callAndRelease(peer, loader),
                "a peer that stays keeps no class loader alive");
        assertEquals("5", peer.javaCallBSF(new String[] {"invokeStatic", "java.lang.Math", "abs", "-5"}));
    }

    @Test
    void aPeerThatStaysKeepsNoContextLoaderOfItsStaticCalls() throws Exception {
        // invokeStatic finds class names through the thread's context loader;
        // remembering what a call reached must not keep that loader alive.
        RexxAndJava peer = new RexxAndJava();
        assertEachLoaderCollected(loader -> callStaticUnder(peer, loader),
                "a peer that stays keeps no context loader alive");
        assertEquals("5", peer.javaCallBSF(new String[] {"invokeStatic", "java.lang.Math", "abs", "-5"}));
    }

    private static WeakReference<ClassLoader> callStaticUnder(RexxAndJava peer, URLClassLoader loader)
            throws Exception {
        Thread thread = Thread.currentThread();
        ClassLoader own = thread.getContextClassLoader();
        thread.setContextClassLoader(loader);
        try {
            for (int i = 0; i < 3; i++) {
                assertEquals("5", peer.javaCallBSF(new String[] {"invokeStatic", "java.lang.Math", "abs", "-5"}));
            }
        } finally {
            thread.setContextClassLoader(own);
        }
        loader.close();
        return new WeakReference<>(loader);
    }

    private static WeakReference<ClassLoader> callAndRelease(RexxAndJava peer, URLClassLoader loader)
            throws Exception {
        peer.getBeans().register("o", loader.loadClass(Fixtures.Overloads.class.getName())
                .getConstructor().newInstance());
        peer.getBeans().register("f", loader.loadClass(Fixtures.Fields.class.getName())
                .getConstructor().newInstance());
        for (int i = 0; i < 3; i++) {
            assertEquals("int:5", peer.javaCallBSF(new String[] {"invoke", "o", "numbers", "5"}));
            assertEquals("7", peer.javaCallBSF(new String[] {"getFieldValue", "f", "count"}));
        }
        peer.javaCallBSF(new String[] {"releaseBean", "o", "f"});
        loader.close();
        return new WeakReference<>(loader);
    }

    @Test
    void peerClassesOfADroppedLoaderAreCollected() throws Exception {
        // The peer itself comes from a loader of its own and reaches JDK
        // classes, which outlive it, as well as a class of that loader.
        URL[] path = {
            new File(System.getProperty("kelvane.jar")).toURI().toURL(),
            new File(System.getProperty("kelvane.bsfJar")).toURI().toURL(),
            Fixtures.class.getProtectionDomain().getCodeSource().getLocation()
        };
        assertCollected(useAndDropPeer(path), "nothing hung on a JDK class keeps the peer's loader alive");
    }

    /** What a test does with a fixture loader before it drops it; returns a weak reference to the loader. */
    private interface LoaderUse {
        WeakReference<ClassLoader> useAndDrop(URLClassLoader loader) throws Exception;
    }

    /** Runs {@code use} with each kind of fixture loader and checks that the loader is collected after. */
    private static void assertEachLoaderCollected(LoaderUse use, String message) throws Exception {
        URL tests = Fixtures.class.getProtectionDomain().getCodeSource().getLocation();
        for (int i = 0; i < FIXTURE_LOADERS.size(); i++) {
            assertCollected(use.useAndDrop(FIXTURE_LOADERS.get(i).apply(tests)), message + " (loader " + i + ")");
        }
    }

    private static void assertCollected(WeakReference<ClassLoader> gone, String message)
            throws InterruptedException {
        for (int i = 0; i < 50 && gone.get() != null; i++) {
            System.gc();
            Thread.sleep(10);
        }
        assertNull(gone.get(), message);
    }

    private static WeakReference<ClassLoader> useAndDropPeer(URL[] path) throws Exception {
        URLClassLoader loader = new URLClassLoader(path, ClassLoader.getPlatformClassLoader());
        Class<?> registry = loader.loadClass(BeanRegistry.class.getName());
        Class<?> peerClass = loader.loadClass(RexxAndJava.class.getName());
        assertNotSame(RexxAndJava.class, peerClass);
        Object peer = peerClass.getConstructor(registry, ClassLoader.class)
                .newInstance(registry.getConstructor().newInstance(), loader);
        Method call = peerClass.getMethod("javaCallBSF", String[].class);
        String own = Fixtures.Overloads.class.getName();
        String[][] calls = {
            {"registerBean", "list", "java.util.ArrayList"},
            {"invoke", "list", "add", "x"},
            {"invoke", "list", "add", "list"},
            {"invoke", "list", "size"},
            {"invokeStatic", "java.lang.Integer", "valueOf", "5"},
            {"invokeStatic", "java.lang.Math", "max", "1", "2.5"},
            {"getStaticValue", "java.lang.Integer", "MAX_VALUE"},
            {"registerBean", "o", own},
            {"invoke", "o", "numbers", "5"},
            {"invokeStatic", own, "sum", "1", "2"},
            {"invoke", "list", "add", "o"},
            {"unregisterBean", "list"},
            {"unregisterBean", "o"},
        };
        List<String> results = new ArrayList<>();
        for (String[] args : calls) {
            results.add((String) call.invoke(peer, (Object) args));
        }
        assertEquals(Arrays.asList("list", "1", "1", "2", "5", "2.5", String.valueOf(Integer.MAX_VALUE),
                "o", "int:5", "sum:3", "1", "1", "1"), results);
        loader.close();
        return new WeakReference<>(loader);
    }

    private static WeakReference<ClassLoader> useAndDrop(URLClassLoader loader) throws Exception {
        RexxAndJava peer = new RexxAndJava(new BeanRegistry(), loader);
        String name = Fixtures.Overloads.class.getName();
        peer.javaCallBSF(new String[] {"registerBean", "o", name});
        assertEquals("int:5", peer.javaCallBSF(new String[] {"invoke", "o", "numbers", "5"}));
        assertEquals("sum:3", peer.javaCallBSF(new String[] {"invokeStatic", name, "sum", "1", "2"}));
        // A choice made for an argument of that loader's class, on a JDK class.
        peer.javaCallBSF(new String[] {"registerBean", "list", "java.util.ArrayList"});
        assertEquals("1", peer.javaCallBSF(new String[] {"invoke", "list", "add", "o"}));
        assertSame(loader, peer.getBeans().lookup("o").getClass().getClassLoader());
        loader.close();
        return new WeakReference<>(loader);
    }
}
