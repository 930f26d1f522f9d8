package org.telvix.bsf.engines.rexx;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import java.util.concurrent.Callable;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.function.Supplier;
import java.util.stream.Stream;

import org.apache.bsf.BSFManager;
import org.apache.bsf.util.ObjectRegistry;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

class BeanRegistryTest {

    static Stream<Arguments> registries() {
        Supplier<BeanRegistry> standAlone = BeanRegistry::new;
        Supplier<BeanRegistry> managed = () -> new BeanRegistry(new BSFManager());
        return Stream.of(Arguments.of("stand-alone", standAlone), Arguments.of("manager", managed));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("registries")
    void registerLookupReplaceUnregister(String kind, Supplier<BeanRegistry> make) {
        BeanRegistry beans = make.get();
        Object first = new Object();
        Object second = new Object();

        assertNull(beans.lookup("b"));
        assertNull(beans.lookup(null));
        beans.register("b", first);
        assertSame(first, beans.lookup("b"));
        assertNull(beans.lookup("B"), "names are case-sensitive");
        beans.register("b", second);
        assertSame(second, beans.lookup("b"));
        assertTrue(beans.unregister("b"));
        assertNull(beans.lookup("b"));
        assertFalse(beans.unregister("b"));
        assertFalse(beans.unregister(null));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("registries")
    void refusesEmptyNamesAndNullBeans(String kind, Supplier<BeanRegistry> make) {
        BeanRegistry beans = make.get();
        assertEquals("a bean name must not be empty",
                assertThrows(IllegalArgumentException.class, () -> beans.register("", "x")).getMessage());
        assertThrows(IllegalArgumentException.class, () -> beans.register(null, "x"));
        assertEquals("bean 'n' must not be null",
                assertThrows(IllegalArgumentException.class, () -> beans.register("n", null)).getMessage());
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("registries")
    void freshNamesAvoidTakenNames(String kind, Supplier<BeanRegistry> make) {
        BeanRegistry beans = make.get();
        String probe = beans.registerFresh("probe");
        long next = Long.parseLong(probe.substring(BeanRegistry.FRESH_NAME_PREFIX.length())) + 1;
        Object squatter = new Object();
        beans.register(BeanRegistry.FRESH_NAME_PREFIX + next, squatter);

        String fresh = beans.registerFresh("fresh");
        assertTrue(fresh.startsWith(BeanRegistry.FRESH_NAME_PREFIX));
        assertNotEquals(BeanRegistry.FRESH_NAME_PREFIX + next, fresh);
        assertSame(squatter, beans.lookup(BeanRegistry.FRESH_NAME_PREFIX + next));
        assertEquals("fresh", beans.lookup(fresh));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("registries")
    void nameForReusesTheNameOfTheSameObjectOnly(String kind, Supplier<BeanRegistry> make) {
        BeanRegistry beans = make.get();
        List<String> list = new ArrayList<>();
        beans.register("list", list);

        assertEquals("list", beans.nameFor(list));
        String other = beans.nameFor(new ArrayList<String>());
        assertNotEquals("list", other, "an equal but different object gets a name of its own");
        assertEquals(other, beans.nameFor(beans.lookup(other)));

        beans.register("list", new ArrayList<String>());
        String renamed = beans.nameFor(list);
        assertNotEquals("list", renamed, "a replaced name no longer stands for the old object");
        assertSame(list, beans.lookup(renamed));

        beans.unregister(renamed);
        String again = beans.nameFor(list);
        assertNotEquals(renamed, again);
        assertSame(list, beans.lookup(again));
    }

    @Test
    void managerBoundRegistrySharesTheManagersBeans() throws Exception {
        BSFManager manager = new BSFManager();
        BeanRegistry beans = new BeanRegistry(manager);
        Object declared = new Object();
        manager.declareBean("declared", declared, Object.class);
        manager.registerBean("registered", "text");

        assertSame(declared, beans.lookup("declared"));
        assertEquals("text", beans.lookup("registered"));
        beans.register("fromRexx", 12);
        assertEquals(12, manager.lookupBean("fromRexx"));

        manager.undeclareBean("declared");
        assertNull(beans.lookup("declared"));
        assertTrue(beans.unregister("fromRexx"));
        assertNull(manager.lookupBean("fromRexx"));
        assertSame(manager, beans.getManager());
    }

    @Test
    void freshNamesAreUniqueAcrossThreadsAndRegistries() throws Exception {
        BSFManager manager = new BSFManager();
        List<BeanRegistry> registries = List.of(new BeanRegistry(), new BeanRegistry(manager),
                new BeanRegistry(manager), new BeanRegistry());
        ExecutorService pool = Executors.newFixedThreadPool(registries.size());
        try {
            List<Future<List<String>>> results = new ArrayList<>();
            for (BeanRegistry beans : registries) {
                Callable<List<String>> task = () -> {
                    List<String> made = new ArrayList<>();
                    for (int i = 0; i < 2000; i++) {
                        made.add(beans.registerFresh(i));
                    }
                    return made;
                };
                results.add(pool.submit(task));
            }
            Set<String> all = new HashSet<>();
            for (Future<List<String>> result : results) {
                all.addAll(result.get());
            }
            assertEquals(registries.size() * 2000, all.size());
        } finally {
            pool.shutdownNow();
        }
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("registries")
    void scopesReleaseTheFreshBeansMadeInThemOnly(String kind, Supplier<BeanRegistry> make) {
        BeanRegistry beans = make.get();
        Object older = new Object();
        String olderName = beans.nameFor(older);
        beans.register("kept", "named");

        int outer = beans.beginScope();
        Object made = new Object();
        String madeName = beans.nameFor(made);
        assertEquals(olderName, beans.nameFor(older), "an object named before keeps its name");
        beans.register("chosen", new Object());
        int inner = beans.beginScope();
        String innerName = beans.registerFresh(new Object());
        beans.beginScope();
        String innermostName = beans.registerFresh(new Object());

        assertEquals(2, beans.endScope(inner), "ending a scope ends the scopes left open inside it");
        assertNull(beans.lookup(innerName));
        assertNull(beans.lookup(innermostName));
        assertSame(made, beans.lookup(madeName));
        assertEquals(madeName, beans.nameFor(made));

        beans.unregister(madeName);
        beans.register(madeName, "reused by Java");
        assertEquals(0, beans.endScope(outer), "a name that went elsewhere is not the scope's to release");
        assertEquals("reused by Java", beans.lookup(madeName));
        assertSame(older, beans.lookup(olderName));
        assertEquals("named", beans.lookup("kept"));
        assertTrue(beans.lookup("chosen") != null, "a name chosen by the registrant stays");
        assertEquals(0, beans.endScope(outer), "an ended mark ends nothing");
    }

    @Test
    void aProgramsEndScopeLeavesTheRunScope() {
        BeanRegistry beans = new BeanRegistry();
        assertEquals(-1, beans.endOwnScope(), "no scope open");
        int run = beans.beginRunScope();
        String inRun = beans.registerFresh(new Object());
        assertEquals(-1, beans.endOwnScope());
        beans.beginScope();
        String inOwn = beans.registerFresh(new Object());
        assertEquals(1, beans.endOwnScope());
        assertNull(beans.lookup(inOwn));
        assertTrue(beans.lookup(inRun) != null);
        beans.beginScope();
        beans.registerFresh(new Object());
        assertEquals(2, beans.endScope(run), "the run's end takes what the program left open");
        assertNull(beans.lookup(inRun));
    }

    @Test
    void scopesBelongToTheirThread() throws Exception {
        BeanRegistry beans = new BeanRegistry();
        int scope = beans.beginScope();
        ExecutorService other = Executors.newSingleThreadExecutor();
        try {
            String elsewhere = other.submit(() -> beans.registerFresh(new Object())).get();
            assertEquals(-1, (int) other.submit(beans::endOwnScope).get());
            assertEquals(0, beans.endScope(scope));
            assertTrue(beans.lookup(elsewhere) != null, "another thread's bean outlives this scope");
        } finally {
            other.shutdownNow();
        }
    }

    @Test
    void managerLookupsFollowTheRegistryChainAndProgramsOwnRegistries() {
        BSFManager manager = new BSFManager();
        BeanRegistry beans = new BeanRegistry(manager);
        manager.registerBean("base", "from the parent");
        ObjectRegistry child = new ObjectRegistry(manager.getObjectRegistry());
        manager.setObjectRegistry(child);
        manager.registerBean("top", "from the child");
        assertEquals("from the parent", beans.lookup("base"));
        assertEquals("from the child", beans.lookup("top"));
        assertNull(beans.lookup("neither"));

        ObjectRegistry own = new ObjectRegistry(child) {
            @Override
            public Object lookup(String name) {
                return super.lookup(name.equals("alias") ? "top" : name);
            }
        };
        manager.setObjectRegistry(own);
        assertEquals("from the child", beans.lookup("alias"));
        assertEquals("from the parent", beans.lookup("base"));
        assertNull(beans.lookup("neither"));
    }
}
