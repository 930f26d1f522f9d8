package org.telvix.bsf.engines.rexx;

import java.lang.invoke.MethodHandles;
import java.lang.invoke.VarHandle;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.util.ArrayList;
import java.util.Hashtable;
import java.util.IdentityHashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.atomic.AtomicLong;

import org.apache.bsf.BSFDeclaredBean;
import org.apache.bsf.BSFManager;
import org.apache.bsf.util.ObjectRegistry;

/**
 * The named Java objects ("beans") that Rexx programs refer to by name in
 * their {@code BSF} calls.
 *
 * <p>A registry is either stand-alone, keeping its beans in a map of its
 * own, or bound to a {@link BSFManager}, in which case every look-up,
 * registration and removal goes to the manager's object registry: beans the
 * Java program declared with {@code BSFManager.declareBean} are then visible
 * to Rexx, and beans a Rexx program registers are visible to Java through
 * {@code BSFManager.lookupBean}.
 *
 * <p>Beans are never null: a name either refers to an object or to nothing.
 * The registry also remembers, by identity, the last name it gave each
 * object, so that {@link #nameFor} hands out one name per object rather
 * than a new one each time a method returns the same object.
 *
 * <p>Lifetime. A bean registered under a name that its registrant chose
 * ({@link #register}, a Java program's {@code declareBean}, a Rexx
 * program's {@code registerBean} with a name) stays until it is
 * unregistered. A bean under a fresh name ({@link #registerFresh},
 * {@link #nameFor}: the results that Rexx receives) belongs to the
 * innermost scope open on the thread that made the name, if any, and is
 * released when that scope ends ({@link #beginScope}, {@link #endScope}).
 * Scopes are per thread, so one Rexx thread ending its scope never takes
 * away the beans another thread is using. A run scope
 * ({@link #beginRunScope}) is what an engine opens around one script run;
 * a Rexx program's own {@code endScope} cannot end it.
 *
 * <p>All methods are safe to call from several threads at once, since Rexx
 * threads attached to one peer share its registry.
 */
public final class BeanRegistry {

    /** Prefix of the names that {@link #registerFresh} makes up. */
    public static final String FRESH_NAME_PREFIX = "bean:";

    /**
     * One counter for the whole process, so that fresh names stay unique
     * even when several registries share one manager.
     */
    private static final AtomicLong freshNameCounter = new AtomicLong();

    /**
     * The table and parent of Apache BSF's plain {@link ObjectRegistry},
     * read directly: its {@code lookup} throws for every name it lacks, and
     * most texts that reach {@link #lookup} are plain arguments rather than
     * bean names. Null when the fields cannot be reached; look-ups then go
     * through the manager. Found when the first registry of a manager is
     * made, on the shallow stack of its maker rather than in a look-up, which
     * may come deep in a recursion; a stand-alone registry, such as a
     * javax.script engine's, never needs them.
     */
    private static final class RegistryFields {
        static final VarHandle TABLE;
        static final VarHandle PARENT;

        static {
            VarHandle table = null;
            VarHandle parent = null;
            try {
                MethodHandles.Lookup inside = MethodHandles.privateLookupIn(ObjectRegistry.class,
                        MethodHandles.lookup());
                table = inside.findVarHandle(ObjectRegistry.class, "reg", Hashtable.class);
                parent = inside.findVarHandle(ObjectRegistry.class, "parent", ObjectRegistry.class);
            } catch (ReflectiveOperationException | RuntimeException e) {
                table = null;
                parent = null;
            }
            TABLE = table;
            PARENT = parent;
        }

        /** Initialises this class. */
        static void initialise() {
        }
    }

    /** The fresh beans one scope owns, as pairs of name and bean. */
    private static final class Scope {
        final boolean run;
        /** Made with the scope's first bean: most runs make none. */
        List<Object> made;

        Scope(boolean run) {
            this.run = run;
        }
    }

    /**
     * The scopes open on each thread, innermost last. A thread keeps its
     * list once made, empty or not: every script run opens a scope, and
     * setting and removing the thread's entry each time cost more than the
     * rest of the scope.
     */
    private final ThreadLocal<ArrayList<Scope>> scopes = new ThreadLocal<>();

    private final BSFManager manager;
    private final Map<String, Object> beans;
    /**
     * Guarded by {@code this}. An entry goes stale when the manager drops a
     * bean behind this registry's back; {@link #nameFor} checks before it
     * reuses one.
     */
    private final Map<Object, String> names = new IdentityHashMap<>();
    /**
     * A stand-alone registry's count of the changes of what its names refer
     * to, made on first use ({@link #changeCounter}): a direct buffer, so
     * that the native library can tell whether a bean it keeps is still
     * the one its name refers to without calling Java. Written under
     * {@code this}, after the change and a release fence; read with an
     * acquire fence after it. Plain buffer accesses and fences rather than
     * a VarHandle view, whose classes the first field read would otherwise
     * wait for, perhaps deep in a recursion.
     */
    private volatile ByteBuffer changes;

    /** Creates a stand-alone registry with no beans. */
    public BeanRegistry() {
        this.manager = null;
        this.beans = new ConcurrentHashMap<>();
    }

    /**
     * Creates a registry that keeps its beans in the object registry of
     * {@code manager}.
     *
     * @param manager the manager whose beans Rexx programs reach; not null
     */
    public BeanRegistry(BSFManager manager) {
        if (manager == null) {
            throw new NullPointerException("manager");
        }
        this.manager = manager;
        this.beans = null;
        RegistryFields.initialise();
    }

    /** @return the manager this registry is bound to, or null when stand-alone */
    public BSFManager getManager() {
        return manager;
    }

    /**
     * @param name a bean name; null finds nothing
     * @return the bean registered under {@code name}, or null if there is none
     */
    public Object lookup(String name) {
        if (name == null) {
            return null;
        }
        return manager != null ? lookupInManager(name) : beans.get(name);
    }

    /**
     * The bean of a fresh name: what {@code text} names when it has the form
     * of the names that {@link #registerFresh} makes up ({@link
     * #FRESH_NAME_PREFIX} and digits). Such names are made by this class
     * alone and never handed out twice, so a Rexx value of that form that
     * names a bean came from Java; any other text, a name chosen by a
     * program included, is taken as a text.
     *
     * @return the bean, or null for any other text or a name that names nothing
     */
    public Object lookupFresh(String text) {
        if (text == null || !text.startsWith(FRESH_NAME_PREFIX) || text.length() == FRESH_NAME_PREFIX.length()) {
            return null;
        }
        for (int i = FRESH_NAME_PREFIX.length(); i < text.length(); i++) {
            char c = text.charAt(i);
            if (c < '0' || c > '9') {
                return null;
            }
        }
        return lookup(text);
    }

    /** The manager's {@code lookupBean}, without an exception for a name it lacks. */
    private Object lookupInManager(String name) {
        ObjectRegistry registry = manager.getObjectRegistry();
        if (RegistryFields.TABLE != null) {
            while (registry != null && registry.getClass() == ObjectRegistry.class) {
                Object entry = ((Hashtable<?, ?>) RegistryFields.TABLE.get(registry)).get(name);
                if (entry != null) {
                    return entry instanceof BSFDeclaredBean ? ((BSFDeclaredBean) entry).bean : null;
                }
                registry = (ObjectRegistry) RegistryFields.PARENT.get(registry);
            }
            if (registry == null) {
                return null;
            }
        }
        // A registry of the program's own making keeps its entries its own way.
        Object entry;
        try {
            entry = registry.lookup(name);
        } catch (IllegalArgumentException e) {
            return null;
        }
        return entry instanceof BSFDeclaredBean ? ((BSFDeclaredBean) entry).bean : null;
    }

    /**
     * Registers {@code bean} under {@code name}, replacing any bean that had
     * the name before.
     *
     * @throws IllegalArgumentException if the name is null or empty or the
     *         bean is null
     */
    public synchronized void register(String name, Object bean) {
        if (name == null || name.isEmpty()) {
            throw new IllegalArgumentException("a bean name must not be empty");
        }
        if (bean == null) {
            throw new IllegalArgumentException("bean '" + name + "' must not be null");
        }
        Object replaced = lookup(name);
        if (replaced != null) {
            names.remove(replaced, name);
        }
        if (manager != null) {
            manager.registerBean(name, bean);
        } else {
            beans.put(name, bean);
            countChange();
        }
        names.put(bean, name);
    }

    /**
     * Registers {@code bean} under a name that no bean of this registry has
     * and that no other registry of the process has made up.
     *
     * @return the new name, {@link #FRESH_NAME_PREFIX} followed by a number
     */
    public synchronized String registerFresh(Object bean) {
        String name;
        do {
            name = FRESH_NAME_PREFIX + freshNameCounter.incrementAndGet();
        } while (lookup(name) != null);
        register(name, bean);
        ArrayList<Scope> open = scopes.get();
        if (open != null && !open.isEmpty()) {
            Scope scope = open.get(open.size() - 1);
            if (scope.made == null) {
                scope.made = new ArrayList<>();
            }
            scope.made.add(name);
            scope.made.add(bean);
        }
        return name;
    }

    /**
     * Names {@code bean}: the name this registry last registered it under,
     * if that name still refers to this very object, otherwise a fresh one
     * ({@link #registerFresh}).
     */
    public synchronized String nameFor(Object bean) {
        String known = names.get(bean);
        if (known != null && lookup(known) == bean) {
            return known;
        }
        return registerFresh(bean);
    }

    /**
     * Removes the bean registered under {@code name}.
     *
     * @return true if there was such a bean
     */
    public synchronized boolean unregister(String name) {
        Object bean = lookup(name);
        if (bean == null) {
            return false;
        }
        if (manager != null) {
            manager.unregisterBean(name);
        } else {
            beans.remove(name);
            countChange();
        }
        names.remove(bean, name);
        return true;
    }

    /**
     * The buffer whose first eight bytes count, in the machine's byte order,
     * the changes of what this registry's names refer to: every
     * registration and removal adds one, after the change. A bean looked up
     * while the count had a value is what its name refers to for as long as
     * the count keeps that value. Null for a registry bound to a manager,
     * whose beans change behind its back.
     */
    ByteBuffer changeCounter() {
        ByteBuffer counter = changes;
        if (counter == null && manager == null) {
            synchronized (this) {
                counter = changes;
                if (counter == null) {
                    counter = ByteBuffer.allocateDirect(2 * Long.BYTES).alignedSlice(Long.BYTES)
                            .order(ByteOrder.nativeOrder());
                    changes = counter;
                }
            }
        }
        return counter;
    }

    /** @return the count of changes in {@code counter}, one that {@link #changeCounter} gave */
    static long changeCount(ByteBuffer counter) {
        long count = counter.getLong(0);
        // What the caller looks up next is read after the count.
        VarHandle.acquireFence();
        return count;
    }

    /** Counts one change, after it; the caller holds {@code this}. */
    private void countChange() {
        ByteBuffer counter = changes;
        if (counter != null) {
            VarHandle.releaseFence();
            counter.putLong(0, counter.getLong(0) + 1);
        }
    }

    /**
     * Opens a scope on the calling thread: the beans given fresh names on
     * this thread from now on belong to it until it ends.
     *
     * @return the mark to end it with, {@link #endScope}
     */
    public int beginScope() {
        return open(false);
    }

    /**
     * Opens the scope of one script run on the calling thread. Like
     * {@link #beginScope}, except that {@link #endOwnScope} does not end it.
     *
     * @return the mark to end it with, {@link #endScope}
     */
    public int beginRunScope() {
        return open(true);
    }

    private int open(boolean run) {
        ArrayList<Scope> open = scopes.get();
        if (open == null) {
            open = new ArrayList<>();
            scopes.set(open);
        }
        open.add(new Scope(run));
        return open.size();
    }

    /**
     * Ends the scope that returned {@code mark} on the calling thread,
     * together with every scope opened inside it and left open, and
     * releases their beans. A mark that is no longer open ends nothing.
     *
     * @return the number of beans released
     */
    public int endScope(int mark) {
        ArrayList<Scope> open = scopes.get();
        int released = 0;
        while (open != null && mark >= 1 && open.size() >= mark) {
            Scope scope = open.remove(open.size() - 1);
            if (scope.made != null) {
                released += release(scope);
            }
        }
        return released;
    }

    /**
     * Ends the innermost scope of the calling thread if a program opened it
     * with {@link #beginScope}; a run scope or no scope at all stays.
     *
     * @return the number of beans released, or -1 when there was no such scope
     */
    public int endOwnScope() {
        ArrayList<Scope> open = scopes.get();
        if (open == null || open.isEmpty() || open.get(open.size() - 1).run) {
            return -1;
        }
        return endScope(open.size());
    }

    /** Unregisters each bean of {@code scope} whose name still refers to it. */
    private synchronized int release(Scope scope) {
        int released = 0;
        List<Object> made = scope.made;
        for (int i = 0; i < made.size(); i += 2) {
            String name = (String) made.get(i);
            if (lookup(name) == made.get(i + 1) && unregister(name)) {
                released++;
            }
        }
        return released;
    }
}
