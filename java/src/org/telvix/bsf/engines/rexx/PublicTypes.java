package org.telvix.bsf.engines.rexx;

import java.lang.reflect.Modifier;
import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.Deque;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Set;

/**
 * Which types the commands may reach: public types in exported packages.
 * A public method of a hidden class (such as the iterator of a JDK
 * collection) is reached through the public interface or superclass that
 * declares it.
 */
final class PublicTypes {

    private PublicTypes() {
    }

    /**
     * @return the public types in exported packages among {@code type}, its
     *         superclasses and all its interfaces, the class chain first
     */
    static List<Class<?>> accessibleTypes(Class<?> type) {
        List<Class<?>> accessible = new ArrayList<>();
        for (Class<?> c : supertypes(type)) {
            if (isAccessible(c)) {
                accessible.add(c);
            }
        }
        return accessible;
    }

    /** @return {@code type}, its superclasses and all its interfaces, the class chain first */
    static Set<Class<?>> supertypes(Class<?> type) {
        Set<Class<?>> all = new LinkedHashSet<>();
        for (Class<?> c = type; c != null; c = c.getSuperclass()) {
            all.add(c);
        }
        Deque<Class<?>> pending = new ArrayDeque<>(all);
        while (!pending.isEmpty()) {
            for (Class<?> implemented : pending.removeFirst().getInterfaces()) {
                if (all.add(implemented)) {
                    pending.addLast(implemented);
                }
            }
        }
        return all;
    }

    /** @return whether {@code type} is public and its package exported */
    static boolean isAccessible(Class<?> type) {
        return Modifier.isPublic(type.getModifiers())
                && type.getModule().isExported(type.getPackageName());
    }
}
