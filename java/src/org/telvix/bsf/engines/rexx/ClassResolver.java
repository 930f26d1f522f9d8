package org.telvix.bsf.engines.rexx;

import java.lang.ref.WeakReference;
import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;

import org.apache.bsf.BSFException;

/**
 * The types that the commands name: which loader resolves a name, and the
 * classes one peer has resolved, kept by name. Thread-safe.
 */
final class ClassResolver {

    /** How many class names each peer keeps resolved. */
    private static final int MAX_CLASSES = 256;

    private static final Map<String, Class<?>> PRIMITIVES = Map.of(
            "boolean", boolean.class, "char", char.class, "byte", byte.class, "short", short.class,
            "int", int.class, "long", long.class, "float", float.class, "double", double.class,
            "void", void.class);

    /**
     * A class resolved by name through one loader. The peer may outlive the
     * loader, often a caller's context loader, so both are held weakly.
     */
    private static final class KnownClass {
        final WeakReference<ClassLoader> loader;
        final WeakReference<Class<?>> type;

        KnownClass(ClassLoader loader, Class<?> type) {
            this.loader = new WeakReference<>(loader);
            this.type = new WeakReference<>(type);
        }
    }

    private final Map<String, KnownClass> classes = new ConcurrentHashMap<>();

    /**
     * @param given the peer's loader for class names, or null
     * @return the loader for class names: the given one, else the calling
     *         thread's context class loader, else this class's loader
     */
    static ClassLoader loader(ClassLoader given) {
        ClassLoader loader = given;
        if (loader == null) {
            loader = Thread.currentThread().getContextClassLoader();
        }
        if (loader == null) {
            loader = ClassResolver.class.getClassLoader();
        }
        return loader;
    }

    /**
     * A type by name through {@code loader}: a primitive type, a class (a
     * nested one also as Outer.Inner), or either followed by one "[]" per
     * array dimension.
     */
    Class<?> type(String name, ClassLoader loader) throws BSFException {
        if (name.endsWith("[]")) {
            return type(name.substring(0, name.length() - 2).strip(), loader).arrayType();
        }
        Class<?> primitive = PRIMITIVES.get(name);
        return primitive != null ? primitive : loadClass(name, loader);
    }

    /** A class by name through {@code loader}, resolved once per loader and then kept. */
    Class<?> loadClass(String name, ClassLoader loader) throws BSFException {
        KnownClass known = classes.get(name);
        if (known != null && known.loader.get() == loader) {
            Class<?> type = known.type.get();
            if (type != null) {
                return type;
            }
        }
        Class<?> type = findClass(name, loader);
        if (classes.size() < MAX_CLASSES) {
            classes.put(name, new KnownClass(loader, type));
        }
        return type;
    }

    private static Class<?> findClass(String name, ClassLoader loader) throws BSFException {
        Class<?> found = forName(name, loader);
        // A nested class written as in Java source: a.b.Outer.Inner is a.b.Outer$Inner.
        for (int dot = name.lastIndexOf('.'); found == null && dot > 0; dot = name.lastIndexOf('.', dot - 1)) {
            found = forName(name.substring(0, dot) + name.substring(dot).replace('.', '$'), loader);
        }
        if (found == null) {
            throw new BSFException(BSFException.REASON_INVALID_ARGUMENT, "no such class: " + name);
        }
        return found;
    }

    /** @return the class, or null when the loader has none of that name */
    private static Class<?> forName(String name, ClassLoader loader) throws BSFException {
        try {
            return Class.forName(name, true, loader);
        } catch (ClassNotFoundException | NoClassDefFoundError e) {
            return null;
        } catch (ExceptionInInitializerError e) {
            throw new BSFException(BSFException.REASON_EXECUTION_ERROR,
                    "class " + name + " failed to initialize: " + e.getCause(), e.getCause());
        } catch (LinkageError e) {
            throw new BSFException(BSFException.REASON_OTHER_ERROR,
                    "class " + name + " cannot be loaded: " + e, e);
        }
    }
}
