package org.telvix.bsf.engines.rexx;

import java.lang.ref.WeakReference;

/**
 * What the calls of a member command reached: its group of methods (or its
 * field) under the class and the member name the call named. A loop calls
 * one member over and over, and a kept site skips the look-ups by name.
 *
 * <p>Each member command of a peer has a table of its own, an array of
 * {@link #SITES} slots that the functions here read and write. A few slots
 * rather than one, so that threads calling different members do not take
 * turns writing one; a slot is written only when a call finds another
 * member there. Plain array elements: a {@link Site} is immutable, so a
 * racing thread sees a whole one, and any one is right for what it names.
 * The commands hold the arrays themselves, so that a call reaches its site
 * in as few steps as it did before there were sites.
 *
 * <p>Only members of classes that live as long as this class's loader are
 * kept, and the loader that resolved a class name only weakly, so that a
 * site keeps no loader alive.
 */
final class CallSites {

    /** How many sites each table keeps; a power of two. */
    private static final int SITES = 8;

    /** One member that a call reached. */
    static final class Site {
        /** The class of the bean, or for a static call the class name. */
        final Object owner;
        /** The loader that resolved a class name; null for a bean's class. */
        final WeakReference<ClassLoader> loader;
        final String name;
        final Object member;

        Site(Object owner, ClassLoader loader, String name, Object member) {
            this.owner = owner;
            this.loader = loader == null ? null : new WeakReference<>(loader);
            this.name = name;
            this.member = member;
        }

        boolean is(Object otherOwner, ClassLoader otherLoader, String otherName) {
            return (owner == otherOwner || owner.equals(otherOwner))
                    && (loader == null ? otherLoader == null : loader.get() == otherLoader)
                    && name.equals(otherName);
        }
    }

    private CallSites() {
    }

    /** @return an empty table of sites for one member command */
    static Site[] table() {
        return new Site[SITES];
    }

    /** @return the member that {@code sites} keep for owner, loader and name, or null */
    static Object member(Site[] sites, Object owner, ClassLoader loader, String name) {
        if (name == null) {
            return null;
        }
        int slot = slot(name);
        Site site = sites[slot];
        if (site != null && site.is(owner, loader, name)) {
            return site.member;
        }
        site = sites[slot ^ 1];
        return site != null && site.is(owner, loader, name) ? site.member : null;
    }

    /**
     * Keeps what a call reached in the first of the two slots of its name,
     * moving what stood there to the second, if {@code type}, the class it
     * belongs to, lives as long as we do. So the two latest members of the
     * slots' names are kept, and none that came once holds its place.
     */
    static void keep(Site[] sites, Class<?> type, Object owner, ClassLoader loader, String name,
                     Object member) {
        if (MemberCache.isLasting(type)) {
            int slot = slot(name);
            sites[slot ^ 1] = sites[slot];
            sites[slot] = new Site(owner, loader, name, member);
        }
    }

    /**
     * The first of the two slots for a member name. The name's String keeps
     * its hash, which costs less than hashing the class as well; members of
     * one name on two classes take the two slots.
     */
    private static int slot(String name) {
        int hash = name.hashCode();
        return (hash ^ hash >>> 7) & (SITES - 1);
    }
}
