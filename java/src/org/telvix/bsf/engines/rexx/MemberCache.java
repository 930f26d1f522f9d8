package org.telvix.bsf.engines.rexx;

import java.lang.reflect.Executable;
import java.lang.reflect.Field;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;

import org.apache.bsf.BSFException;

/**
 * The members that the commands reach, resolved once per class and reused
 * by every later call: the candidates of each method name, the
 * constructors, the fields, and for each group of candidates the overload
 * that each shape of arguments chose.
 *
 * <p>A shape is what the choice depends on and nothing more: per argument,
 * whether it was omitted, the class of the bean it names, and how its text
 * converts to the primitive types ({@link ArgumentConverter#shape}). Calls
 * with equal shapes choose the same overload, so a cached choice is the one
 * that {@link MethodSelector} would make; the argument texts are converted
 * anew on every call, and every call reaches the member. Candidates with an
 * enum parameter, whose conversion depends on the very text, are chosen
 * afresh each time.
 *
 * <p>Where the members of a class are kept depends on which of the class
 * and this class's own loader can outlive the other, so that the cache keeps
 * neither loader alive. A class of our loader or of one of its ancestors
 * (the JDK's classes, for one) lives at least as long as we do: its members
 * are kept in a map of ours, and nothing is hung on the class, so that our
 * loader can be collected while the JDK's classes stay. A class of a loader
 * below ours cannot outlive us: its members hang off the class through a
 * {@link ClassValue} and go when it and its loader are collected. The
 * members of a class of an unrelated loader are resolved afresh on every
 * call. Likewise a choice is kept only if the classes of the beans in its
 * shape live as long as whatever holds it.
 *
 * <p>The cache is bounded: at most {@link #MAX_CLASSES} classes are kept in
 * our map, {@link #MAX_NAMES} names per class and {@link #MAX_SHAPES} shapes
 * per group; beyond that, calls resolve without caching. Thread-safe.
 */
final class MemberCache {

    static final int MAX_CLASSES = 1024;
    static final int MAX_NAMES = 256;
    static final int MAX_SHAPES = 64;

    private static final ClassLoader OURS = MemberCache.class.getClassLoader();

    /** The members of classes that live at least as long as {@link #OURS}. */
    private static final Map<Class<?>, Members> LASTING = new ConcurrentHashMap<>();

    /** The members of classes of loaders below {@link #OURS}, owned by each class. */
    private static final ClassValue<Members> BELOW = new ClassValue<>() {
        @Override
        protected Members computeValue(Class<?> type) {
            return new Members(type, type.getClassLoader());
        }
    };

    private MemberCache() {
    }

    /** @return the members of {@code type}, kept where they keep no loader alive */
    private static Members members(Class<?> type) {
        Members members = LASTING.get(type);
        if (members != null) {
            return members;
        }
        if (outlives(type, OURS)) {
            members = new Members(type, OURS);
            if (LASTING.size() < MAX_CLASSES) {
                Members raced = LASTING.putIfAbsent(type, members);
                members = raced != null ? raced : members;
            }
            return members;
        }
        if (isAncestorOrSelf(OURS, type.getClassLoader())) {
            return BELOW.get(type);
        }
        return new Members(type, type.getClassLoader());
    }

    /**
     * @return whether {@code type} lives at least as long as this class's
     *         loader, so that an object of ours may hold it (and what it
     *         declares) without keeping a loader alive
     */
    static boolean isLasting(Class<?> type) {
        return outlives(type, OURS);
    }

    /**
     * @return whether {@code type} lives at least as long as the loader
     *         {@code holder}: a class of that loader or of one of its
     *         ancestors, and not a hidden class, which can go before its
     *         loader does
     */
    private static boolean outlives(Class<?> type, ClassLoader holder) {
        return !type.isHidden() && isAncestorOrSelf(type.getClassLoader(), holder);
    }

    /** @return whether {@code ancestor} is {@code loader} or one of its parents; null is the boot loader */
    private static boolean isAncestorOrSelf(ClassLoader ancestor, ClassLoader loader) {
        if (ancestor == null) {
            return true;
        }
        for (ClassLoader parent = loader; parent != null; parent = parent.getParent()) {
            if (parent == ancestor) {
                return true;
            }
        }
        return false;
    }

    /** @return the public methods named {@code name} callable on an object of {@code type} */
    static Group methods(Class<?> type, String name) {
        return members(type).group(name, false);
    }

    /** @return the public static methods of {@code type} named {@code name} */
    static Group staticMethods(Class<?> type, String name) {
        return members(type).group(name, true);
    }

    /** @return the public constructors of {@code type} */
    static Group constructors(Class<?> type) {
        return members(type).constructors();
    }

    /**
     * @return the public field {@code name} of {@code type} or of an
     *         accessible supertype, static if {@code wantStatic}; null if
     *         there is none
     */
    static Field field(Class<?> type, String name, boolean wantStatic) {
        return members(type).field(name, wantStatic);
    }

    /**
     * The members of one class, filled in as they are asked for. Whatever
     * holds them lives as long as the loader {@code holder}, which bounds
     * what they may refer to.
     */
    private static final class Members {
        private final Class<?> type;
        private final ClassLoader holder;
        private final Map<String, Group> methods = new ConcurrentHashMap<>();
        private final Map<String, Group> statics = new ConcurrentHashMap<>();
        private final Map<String, Field> fields = new ConcurrentHashMap<>();
        private final Map<String, Field> staticFields = new ConcurrentHashMap<>();
        private volatile Group constructors;

        Members(Class<?> type, ClassLoader holder) {
            this.type = type;
            this.holder = holder;
        }

        Group group(String name, boolean wantStatic) {
            Map<String, Group> groups = wantStatic ? statics : methods;
            Group group = groups.get(name);
            if (group == null) {
                group = wantStatic ? staticGroup(name) : instanceGroup(name);
                if (groups.size() < MAX_NAMES) {
                    Group raced = groups.putIfAbsent(name, group);
                    group = raced != null ? raced : group;
                }
            }
            return group;
        }

        private Group instanceGroup(String name) {
            List<Executable> candidates = new ArrayList<>();
            for (Class<?> accessible : PublicTypes.accessibleTypes(type)) {
                for (Method method : accessible.getMethods()) {
                    if (method.getName().equals(name)
                            && PublicTypes.isAccessible(method.getDeclaringClass())) {
                        candidates.add(method);
                    }
                }
            }
            return new Group("method", "method '" + name + "' of class " + type.getName(), candidates,
                    holder);
        }

        private Group staticGroup(String name) {
            List<Executable> candidates = new ArrayList<>();
            for (Method method : type.getMethods()) {
                if (method.getName().equals(name) && Modifier.isStatic(method.getModifiers())
                        && PublicTypes.isAccessible(method.getDeclaringClass())) {
                    candidates.add(method);
                }
            }
            return new Group("method", "static method '" + name + "' of class " + type.getName(),
                    candidates, holder);
        }

        Group constructors() {
            Group group = constructors;
            if (group == null) {
                List<Executable> candidates = PublicTypes.isAccessible(type)
                        ? Arrays.<Executable>asList(type.getConstructors()) : List.of();
                group = new Group("constructor", "constructor of class " + type.getName(), candidates,
                        holder);
                constructors = group;
            }
            return group;
        }

        Field field(String name, boolean wantStatic) {
            Map<String, Field> known = wantStatic ? staticFields : fields;
            Field field = known.get(name);
            if (field == null) {
                field = findField(name, wantStatic);
                if (field != null && known.size() < MAX_NAMES) {
                    known.putIfAbsent(name, field);
                }
            }
            return field;
        }

        private Field findField(String name, boolean wantStatic) {
            for (Class<?> candidate : PublicTypes.accessibleTypes(type)) {
                try {
                    Field field = candidate.getField(name);
                    if (PublicTypes.isAccessible(field.getDeclaringClass())
                            && (!wantStatic || Modifier.isStatic(field.getModifiers()))) {
                        return field;
                    }
                } catch (NoSuchFieldException e) {
                    // The next accessible supertype may declare it.
                }
            }
            return null;
        }
    }

    /** The shape of one call's arguments; see the class comment. */
    private static final class Shape {
        final int[] codes;
        final Class<?>[] beanClasses;
        final int hash;

        Shape(int[] codes, Class<?>[] beanClasses) {
            this.codes = codes;
            this.beanClasses = beanClasses;
            this.hash = 31 * Arrays.hashCode(codes) + Arrays.hashCode(beanClasses);
        }

        /** @return whether this is the shape of these codes and bean classes */
        boolean is(int[] otherCodes, Class<?>[] otherBeanClasses) {
            return Arrays.equals(otherCodes, codes) && Arrays.equals(otherBeanClasses, beanClasses);
        }

        @Override
        public boolean equals(Object other) {
            return other instanceof Shape && ((Shape) other).hash == hash
                    && ((Shape) other).is(codes, beanClasses);
        }

        @Override
        public int hashCode() {
            return hash;
        }
    }

    /** A choice made for one shape: the member and the type each text converts to. */
    private static final class Resolved {
        final Shape shape;
        final Executable executable;
        final boolean expanded;
        final Class<?>[] types;

        Resolved(Shape shape, MethodSelector.Choice choice) {
            this.shape = shape;
            this.executable = choice.executable();
            this.expanded = choice.expanded();
            this.types = choice.types();
        }

        /** @return this choice with one converted value per argument text */
        MethodSelector.Choice choice(Object[] values) {
            return new MethodSelector.Choice(executable,
                    MethodSelector.arguments(executable, expanded, values), expanded, types);
        }
    }

    /** The values of a call without arguments: an empty array cannot change, so one serves all. */
    private static final Object[] NO_VALUES = {};

    /** What {@link #convert} gives for a text that does not convert. */
    private static final Object FAILED = new Object();

    /**
     * The value of {@code text} for a parameter of {@code type} by the rules
     * of {@link ArgumentConverter}, {@code bean} being what the text names
     * (null for nothing); {@link #FAILED} when it does not convert. A
     * String or a plain whole number for a text naming no bean, the common
     * cases, are taken the short way.
     */
    private static Object convert(String text, Object bean, Class<?> type, ArgumentConverter converter) {
        if (bean == null) {
            if (type == String.class) {
                return text;
            }
            Object number = ArgumentConverter.plainNumber(text, type);
            if (number != null) {
                return number;
            }
        }
        ArgumentConverter.Conversion conversion = converter.convert(text, bean, type);
        return conversion.succeeded() ? conversion.value() : FAILED;
    }

    /** The candidates of one name (or the constructors) of one class. */
    static final class Group {
        private final String kind;
        private final String subject;
        private final List<Executable> candidates;
        /** Some candidate takes a primitive or a box, so texts need their shape. */
        private final boolean readsTexts;
        /** No candidate takes an enum, so choices can be kept. */
        private final boolean keepsChoices;
        private final Map<Shape, Resolved> choices = new ConcurrentHashMap<>();
        /**
         * The choices of two shapes without beans that calls found or made
         * lately, tried before the map since a loop calls with one shape
         * over and over. Two rather than one, so that two threads calling
         * with different shapes do not take turns writing one; each is
         * written only when a choice not kept comes. Plain fields: a
         * Resolved is immutable, so a thread sees either a whole one or an
         * older one, and each is right for its own shape.
         */
        private Resolved lately;
        private Resolved latelyToo;
        /**
         * The choice that the last call naming beans found or made, tried
         * before the map is asked, as the two above are for calls without.
         */
        private Resolved latelyWithBeans;
        /** What holds this group lives as long as this loader. */
        private final ClassLoader holder;

        Group(String kind, String subject, List<Executable> found, ClassLoader holder) {
            // Of several candidates with the same parameter types (an
            // interface method and its implementation), the first is kept.
            Map<List<Class<?>>, Executable> unique = new LinkedHashMap<>();
            boolean primitives = false;
            boolean enums = false;
            for (Executable candidate : found) {
                unique.putIfAbsent(Arrays.asList(candidate.getParameterTypes()), candidate);
                for (Class<?> parameter : candidate.getParameterTypes()) {
                    Class<?> element = parameter.isArray() && candidate.isVarArgs()
                            ? parameter.getComponentType() : parameter;
                    primitives |= ArgumentConverter.isPrimitiveOrBox(element);
                    enums |= element.isEnum();
                }
            }
            this.kind = kind;
            this.subject = subject;
            this.candidates = Collections.unmodifiableList(new ArrayList<>(unique.values()));
            this.readsTexts = primitives;
            this.keepsChoices = !enums;
            this.holder = holder;
        }

        /** @return the candidates, as {@link MethodSelector} receives them */
        List<Executable> candidates() {
            return candidates;
        }

        /**
         * Chooses the candidate for the argument texts {@code texts[from..]}
         * and converts them for it, by the rules of {@link MethodSelector}.
         *
         * @throws BSFException as {@link MethodSelector#select} does
         */
        MethodSelector.Choice choose(String[] texts, int from, ArgumentConverter converter)
                throws BSFException {
            int n = texts.length - from;
            if (!keepsChoices || candidates.isEmpty()) {
                return select(texts, from, converter);
            }
            BeanRegistry beans = converter.beans();
            MethodSelector.Choice asLast = chooseAsLast(texts, from, beans, converter);
            if (asLast != null) {
                return asLast;
            }
            Object[] named = new Object[n];
            int[] codes = new int[n];
            Class<?>[] beanClasses = null;
            for (int i = 0; i < n; i++) {
                String text = texts[from + i];
                if (text == null) {
                    continue;
                }
                codes[i] = code(text);
                Object bean = beans.lookup(text);
                if (bean != null) {
                    named[i] = bean;
                    if (beanClasses == null) {
                        beanClasses = new Class<?>[n];
                    }
                    beanClasses[i] = bean.getClass();
                }
            }
            Resolved resolved = latelyWithBeans;
            Shape shape = null;
            if (resolved == null || !resolved.shape.is(codes, beanClasses)) {
                shape = new Shape(codes, beanClasses);
                resolved = choices.get(shape);
            }
            if (resolved != null) {
                keepLately(resolved);
                Object[] values = new Object[n];
                for (int i = 0; i < n; i++) {
                    values[i] = convert(texts[from + i], named[i], resolved.types[i], converter);
                    if (values[i] == FAILED) {
                        // Not expected, as equal shapes convert alike; the
                        // full choice then says what is wrong.
                        return select(texts, from, converter);
                    }
                }
                return resolved.choice(values);
            }
            MethodSelector.Choice choice = select(texts, from, converter);
            if (choices.size() < MAX_SHAPES && outlive(beanClasses)) {
                Resolved made = new Resolved(shape, choice);
                Resolved raced = choices.putIfAbsent(shape, made);
                keepLately(raced != null ? raced : made);
            }
            return choice;
        }

        /**
         * @return the code of one text in a shape: 0 for an omitted one, else
         *         its shape when some candidate takes a primitive type
         */
        private int code(String text) {
            return text == null ? 0 : readsTexts ? 2 * ArgumentConverter.shape(text) + 1 : 1;
        }

        /**
         * Keeps a choice of a shape without beans for {@link #chooseAsLast},
         * and one of a shape with beans for the next call that names beans.
         */
        private void keepLately(Resolved resolved) {
            if (resolved.shape.beanClasses != null) {
                latelyWithBeans = resolved;
            } else if (resolved != lately && resolved != latelyToo) {
                // The newer of the two moves down, the older goes: a first
                // shape seen once must not hold its place while two others
                // take turns in the second.
                latelyToo = lately;
                lately = resolved;
            }
        }

        /**
         * The choice kept lately for this call's shape, when its texts name
         * no beans: one pass reads the shape of the texts and compares it
         * with the kept ones, a second converts the texts for the choice
         * that matched, without the map. Null otherwise, and then the full
         * way decides. A loop's calls mostly take this way.
         */
        private MethodSelector.Choice chooseAsLast(String[] texts, int from, BeanRegistry beans,
                                                   ArgumentConverter converter) {
            int n = texts.length - from;
            Resolved first = lately;
            Resolved second = latelyToo;
            boolean isFirst = first != null && first.shape.codes.length == n;
            boolean isSecond = second != null && second.shape.codes.length == n;
            for (int i = 0; i < n && (isFirst || isSecond); i++) {
                int code = code(texts[from + i]);
                isFirst = isFirst && first.shape.codes[i] == code;
                isSecond = isSecond && second.shape.codes[i] == code;
            }
            if (!isFirst && !isSecond) {
                return null;
            }
            Resolved kept = isFirst ? first : second;
            Object[] values = n == 0 ? NO_VALUES : new Object[n];
            for (int i = 0; i < n; i++) {
                String text = texts[from + i];
                if (text != null && beans.lookup(text) != null) {
                    return null;
                }
                values[i] = convert(text, null, kept.types[i], converter);
                if (values[i] == FAILED) {
                    return null;
                }
            }
            return kept.choice(values);
        }

        /**
         * @return whether the classes of a shape's beans live as long as
         *         this group, so that keeping the shape keeps no loader alive
         */
        private boolean outlive(Class<?>[] beanClasses) {
            if (beanClasses != null) {
                for (Class<?> beanClass : beanClasses) {
                    if (beanClass != null && !outlives(beanClass, holder)) {
                        return false;
                    }
                }
            }
            return true;
        }

        /** The choice made afresh, as if nothing were cached. */
        MethodSelector.Choice select(String[] texts, int from, ArgumentConverter converter)
                throws BSFException {
            return MethodSelector.selectAmong(kind, subject, candidates,
                    Arrays.copyOfRange(texts, from, texts.length), converter);
        }
    }
}
