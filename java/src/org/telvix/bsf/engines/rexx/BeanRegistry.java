package org.telvix.bsf.engines.rexx;

import java.util.IdentityHashMap;
import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.atomic.AtomicLong;

import org.apache.bsf.BSFManager;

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

    private final BSFManager manager;
    private final Map<String, Object> beans;
    /**
     * Guarded by {@code this}. An entry goes stale when the manager drops a
     * bean behind this registry's back; {@link #nameFor} checks before it
     * reuses one.
     */
    private final Map<Object, String> names = new IdentityHashMap<>();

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
        return manager != null ? manager.lookupBean(name) : beans.get(name);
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
        }
        names.remove(bean, name);
        return true;
    }
}
