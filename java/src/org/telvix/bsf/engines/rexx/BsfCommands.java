package org.telvix.bsf.engines.rexx;

import java.lang.ref.WeakReference;
import java.lang.reflect.Constructor;
import java.lang.reflect.Executable;
import java.lang.reflect.Field;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Deque;
import java.util.HashMap;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.Set;
import java.util.concurrent.ConcurrentHashMap;

import org.apache.bsf.BSFException;

/**
 * The command set behind {@code RexxAndJava.javaCallBSF}: the texts of one
 * Rexx {@code BSF} call, of which the first names the command.
 *
 * <table>
 * <caption>Commands (names in any case)</caption>
 * <tr><th>Command and arguments</th><th>Result</th></tr>
 * <tr><td>registerBean name class ctorArgs...</td><td>the name; a fresh one
 *     when the name is empty or omitted</td></tr>
 * <tr><td>unregisterBean name</td><td>"1" if the bean existed, else "0"</td></tr>
 * <tr><td>lookupBean name</td><td>the bean as a result (a plain value's
 *     text, otherwise the name itself), or no value</td></tr>
 * <tr><td>invoke bean method args...</td><td>the method's result</td></tr>
 * <tr><td>invokeStatic class method args...</td><td>the method's result</td></tr>
 * <tr><td>getFieldValue bean field</td><td>the field's value</td></tr>
 * <tr><td>setFieldValue bean field value</td><td>no value</td></tr>
 * <tr><td>getStaticValue class field</td><td>the field's value</td></tr>
 * <tr><td>releaseBean name...</td><td>the number of beans released</td></tr>
 * <tr><td>beginScope</td><td>the number of scopes now open on this thread</td></tr>
 * <tr><td>endScope</td><td>the number of beans released</td></tr>
 * <tr><td>classForName name</td><td>the class, a type or an array type</td></tr>
 * <tr><td>newArray type length...</td><td>a new array</td></tr>
 * <tr><td>arrayGet array index...</td><td>the element</td></tr>
 * <tr><td>arrayPut array index... value</td><td>no value</td></tr>
 * <tr><td>arrayLength array</td><td>the length</td></tr>
 * <tr><td>iterator bean</td><td>an iterator over a collection, map, array,
 *     enumeration, stream or iterator</td></tr>
 * <tr><td>lastException</td><td>the last exception of a failed command on
 *     this thread, or no value</td></tr>
 * <tr><td>createProxy how routine interface...</td><td>an object whose
 *     interface methods run the Rexx routine</td></tr>
 * </table>
 *
 * <p>Arguments convert by the rules of {@link ArgumentConverter}, overloads
 * are chosen by {@link MethodSelector}, and results come back by the rules
 * of {@link ResultFormatter}. Only public members of public types in
 * exported packages are reached; a public method of a hidden class (such as
 * the iterator of a JDK collection) is called through the public interface
 * or superclass that declares it. Every failure is a {@link BSFException}
 * whose message starts with the command name.
 */
public final class BsfCommands {

    /** The command names in their documented spelling. */
    public static final List<String> COMMANDS = List.of(
            "registerBean", "unregisterBean", "lookupBean", "invoke", "invokeStatic",
            "getFieldValue", "setFieldValue", "getStaticValue", "releaseBean", "beginScope",
            "endScope", "classForName", "newArray", "arrayGet", "arrayPut", "arrayLength",
            "iterator", "lastException", "createProxy");

    /** The command names by their documented spelling, the common case, and by upper case. */
    private static final Map<String, String> SPELLINGS = new HashMap<>();

    static {
        for (String command : COMMANDS) {
            SPELLINGS.put(command, command);
            SPELLINGS.put(command.toUpperCase(Locale.ROOT), command);
        }
    }

    /** How many sites each member command keeps; a power of two. */
    private static final int SITES = 8;

    /** How many class names each peer keeps resolved. */
    private static final int MAX_CLASSES = 256;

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

    private static final Map<String, Class<?>> PRIMITIVES = Map.of(
            "boolean", boolean.class, "char", char.class, "byte", byte.class, "short", short.class,
            "int", int.class, "long", long.class, "float", float.class, "double", double.class,
            "void", void.class);

    /**
     * What a call of a member command reached: its group of methods (or its
     * field) under the class and the member name the call named. A loop
     * calls one member over and over, and this skips the look-ups by name.
     * Only members of classes that live as long as this class's loader are
     * kept, and the loader that resolved a class name only weakly, so that
     * a site keeps no loader alive.
     */
    private static final class Site {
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

    private final BeanRegistry beans;
    private final ArgumentConverter converter;
    private final ClassLoader classLoader;
    private final RexxRoutine.Runner runner;
    private final Map<String, KnownClass> classes = new ConcurrentHashMap<>();
    /** The exception of the last failed command on each thread. */
    private final ThreadLocal<Throwable> lastException = new ThreadLocal<>();
    /*
     * The sites of invoke, invokeStatic and getFieldValue, by slot (see
     * siteSlot). A few per command rather than one, so that threads calling
     * different members do not take turns writing one; a slot is written
     * only when a call finds another member there. Plain array elements: a
     * Site is immutable, so a racing thread sees a whole one, and any one
     * is right for what it names.
     */
    private final Site[] invokeSites = new Site[SITES];
    private final Site[] staticSites = new Site[SITES];
    private final Site[] fieldSites = new Site[SITES];

    /**
     * @param beans the beans that names refer to
     * @param classLoader the loader for class names; null means the calling
     *        thread's context class loader, or this class's loader if the
     *        thread has none
     */
    public BsfCommands(BeanRegistry beans, ClassLoader classLoader) {
        this(beans, classLoader, null);
    }

    /**
     * @param beans the beans that names refer to
     * @param classLoader as above
     * @param runner what runs the Rexx routines of {@code createProxy}
     *        objects, normally a peer's {@code jniRexxStart}; null refuses
     *        that command
     */
    public BsfCommands(BeanRegistry beans, ClassLoader classLoader, RexxRoutine.Runner runner) {
        this.beans = beans;
        this.converter = new ArgumentConverter(beans);
        this.classLoader = classLoader;
        this.runner = runner;
    }

    /** @return the registry that bean names refer to */
    public BeanRegistry beans() {
        return beans;
    }

    /**
     * Runs one command.
     *
     * @param texts the command name followed by its arguments; an element is
     *        null for an omitted Rexx argument
     * @return the result text, or null for no value
     * @throws BSFException telling what went wrong, prefixed by the command
     */
    public String execute(String[] texts) throws BSFException {
        if (texts == null || texts.length == 0 || texts[0] == null) {
            throw invalid("no BSF command given; the first argument names one of " + COMMANDS);
        }
        String command = canonical(texts[0]);
        if (command == null) {
            throw invalid("unknown BSF command '" + texts[0] + "'; known commands are " + COMMANDS);
        }
        try {
            return run(command, texts);
        } catch (BSFException e) {
            Throwable target = e.getTargetException();
            BSFException failure = new BSFException(e.getReason(), command + ": " + e.getMessage(), target);
            lastException.set(target != null ? target : failure);
            throw failure;
        } catch (RuntimeException e) {
            lastException.set(e);
            throw new BSFException(BSFException.REASON_OTHER_ERROR, command + ": " + e, e);
        }
    }

    /**
     * The commands that reach a member take their texts as given, the rest
     * a copy without the name; those, being rarer, are in a method of their
     * own, which keeps this one small enough for the compiler to inline.
     */
    private String run(String command, String[] texts) throws BSFException {
        switch (command) {
            case "invoke":
                return invoke(texts);
            case "invokeStatic":
                return invokeStatic(texts);
            case "getFieldValue":
                return getFieldValue(texts);
            default:
                return runWithArguments(command, Arrays.copyOfRange(texts, 1, texts.length));
        }
    }

    private String runWithArguments(String command, String[] args) throws BSFException {
        switch (command) {
            case "registerBean":
                return registerBean(args);
            case "unregisterBean":
                expect(args, 1, 1, "a bean name");
                return beans.unregister(args[0]) ? "1" : "0";
            case "lookupBean":
                return lookupBean(args);
            case "setFieldValue":
                setFieldValue(args);
                return null;
            case "getStaticValue":
                return getStaticValue(args);
            case "releaseBean":
                return releaseBean(args);
            case "beginScope":
                expect(args, 0, 0, "no arguments");
                return Integer.toString(beans.beginScope());
            case "endScope":
                return endScope(args);
            case "classForName":
                expect(args, 1, 1, "a class name");
                return beans.nameFor(type(required(args[0], "class name")));
            case "newArray":
                return newArray(args);
            case "arrayGet":
                expect(args, 2, Integer.MAX_VALUE, "an array bean and one index per dimension");
                return ResultFormatter.format(JavaArrays.get(array(args[0]), args, 1, converter), beans);
            case "arrayPut":
                expect(args, 3, Integer.MAX_VALUE,
                        "an array bean, one index per dimension and the value");
                JavaArrays.put(array(args[0]), args, 1, converter);
                return null;
            case "arrayLength":
                expect(args, 1, 1, "an array bean");
                return Integer.toString(java.lang.reflect.Array.getLength(array(args[0])));
            case "iterator":
                expect(args, 1, 1, "a bean name");
                return beans.nameFor(JavaArrays.iterator(bean(args[0]), args[0]));
            case "lastException":
                expect(args, 0, 0, "no arguments");
                return ResultFormatter.format(lastException.get(), beans);
            default:
                return createProxy(args);
        }
    }

    private static String canonical(String name) {
        String command = SPELLINGS.get(name);
        if (command != null) {
            return command;
        }
        for (String known : COMMANDS) {
            if (known.equalsIgnoreCase(name)) {
                return known;
            }
        }
        return null;
    }

    private String registerBean(String[] args) throws BSFException {
        expect(args, 2, Integer.MAX_VALUE, "a bean name (empty for a fresh one), a class name and the constructor's arguments");
        Class<?> type = loadClass(required(args[1], "class name"));
        if (type.isInterface() || Modifier.isAbstract(type.getModifiers())) {
            throw invalid("class " + type.getName() + " is abstract and cannot be instantiated");
        }
        MethodSelector.Choice choice = MemberCache.constructors(type).choose(args, 2, converter);
        Object bean = call(choice, null);
        String name = args[0];
        if (name == null || name.isEmpty()) {
            return beans.registerFresh(bean);
        }
        beans.register(name, bean);
        return name;
    }

    private String lookupBean(String[] args) throws BSFException {
        expect(args, 1, 1, "a bean name");
        Object bean = beans.lookup(args[0]);
        if (bean == null) {
            return null;
        }
        return ResultFormatter.isPlain(bean) ? ResultFormatter.plainText(bean) : args[0];
    }

    private String invoke(String[] texts) throws BSFException {
        expectCount(texts.length - 1, 2, Integer.MAX_VALUE, "a bean name, a method name and the method's arguments");
        Object bean = bean(texts[1]);
        String name = required(texts[2], "method name");
        Class<?> type = bean.getClass();
        MemberCache.Group methods = (MemberCache.Group) siteMember(invokeSites, type, null, name);
        if (methods == null) {
            methods = MemberCache.methods(type, name);
            keepSite(invokeSites, type, type, null, name, methods);
        }
        return ResultFormatter.format(call(methods.choose(texts, 3, converter), bean), beans);
    }

    private String invokeStatic(String[] texts) throws BSFException {
        expectCount(texts.length - 1, 2, Integer.MAX_VALUE, "a class name, a method name and the method's arguments");
        String className = required(texts[1], "class name");
        String name = texts[2];
        ClassLoader loader = loader();
        MemberCache.Group methods = (MemberCache.Group) siteMember(staticSites, className, loader, name);
        if (methods == null) {
            Class<?> type = loadClass(className);
            methods = MemberCache.staticMethods(type, required(name, "method name"));
            keepSite(staticSites, type, className, loader, name, methods);
        }
        return ResultFormatter.format(call(methods.choose(texts, 3, converter), null), beans);
    }

    private String getFieldValue(String[] texts) throws BSFException {
        expectCount(texts.length - 1, 2, 2, "a bean name and a field name");
        Object bean = bean(texts[1]);
        String name = required(texts[2], "field name");
        Class<?> type = bean.getClass();
        Field field = (Field) siteMember(fieldSites, type, null, name);
        if (field == null) {
            field = field(type, name, false);
            keepSite(fieldSites, type, type, null, name, field);
        }
        return ResultFormatter.format(read(field, bean), beans);
    }

    /** @return the member that {@code sites} keep for owner, loader and name, or null */
    private static Object siteMember(Site[] sites, Object owner, ClassLoader loader, String name) {
        if (name == null) {
            return null;
        }
        int slot = siteSlot(name);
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
    private static void keepSite(Site[] sites, Class<?> type, Object owner, ClassLoader loader,
                                 String name, Object member) {
        if (MemberCache.isLasting(type)) {
            int slot = siteSlot(name);
            sites[slot ^ 1] = sites[slot];
            sites[slot] = new Site(owner, loader, name, member);
        }
    }

    /**
     * The first of the two slots for a member name. The name's String keeps
     * its hash, which costs less than hashing the class as well; members of
     * one name on two classes take the two slots.
     */
    private static int siteSlot(String name) {
        int hash = name.hashCode();
        return (hash ^ hash >>> 7) & (SITES - 1);
    }

    private void setFieldValue(String[] args) throws BSFException {
        expect(args, 3, 3, "a bean name, a field name and the value");
        Object bean = bean(args[0]);
        Field field = field(bean.getClass(), required(args[1], "field name"), false);
        if (Modifier.isFinal(field.getModifiers())) {
            throw invalid("field " + describe(field) + " is final");
        }
        ArgumentConverter.Conversion conversion = converter.convert(args[2], field.getType());
        if (!conversion.succeeded()) {
            throw invalid("conversion failed on the value for field " + describe(field) + ": "
                    + conversion.failure());
        }
        try {
            field.set(bean, conversion.value());
        } catch (IllegalAccessException e) {
            throw invalid("field " + describe(field) + " cannot be accessed: " + e.getMessage());
        }
    }

    private String getStaticValue(String[] args) throws BSFException {
        expect(args, 2, 2, "a class name and a field name");
        Class<?> type = loadClass(required(args[0], "class name"));
        Field field = field(type, required(args[1], "field name"), true);
        return ResultFormatter.format(read(field, null), beans);
    }

    private String releaseBean(String[] args) throws BSFException {
        expect(args, 1, Integer.MAX_VALUE, "one or more bean names");
        int released = 0;
        for (String name : args) {
            if (beans.unregister(name)) {
                released++;
            }
        }
        return Integer.toString(released);
    }

    private String endScope(String[] args) throws BSFException {
        expect(args, 0, 0, "no arguments");
        int released = beans.endOwnScope();
        if (released < 0) {
            throw invalid("no scope begun with beginScope is open on this thread");
        }
        return Integer.toString(released);
    }

    private String newArray(String[] args) throws BSFException {
        expect(args, 2, Integer.MAX_VALUE, "a component type and one length per dimension");
        Class<?> component = type(required(args[0], "component type"));
        return beans.nameFor(JavaArrays.create(component, args, 1, converter));
    }

    private String createProxy(String[] args) throws BSFException {
        expect(args, 3, Integer.MAX_VALUE,
                "'source' or 'file', the routine's source or file name, and one or more interface names");
        if (runner == null) {
            throw invalid("this peer runs no Rexx routines");
        }
        Class<?>[] interfaces = new Class<?>[args.length - 2];
        for (int i = 2; i < args.length; i++) {
            Class<?> type = loadClass(required(args[i], "interface name"));
            if (!type.isInterface() || !isAccessible(type)) {
                throw invalid(type.getName() + " is not a public interface");
            }
            interfaces[i - 2] = type;
        }
        RexxRoutine routine = RexxRoutine.of(required(args[0], "'source' or 'file'"),
                required(args[1], "routine"), runner, converter);
        return beans.nameFor(routine.proxy(loader(), interfaces));
    }

    private Object bean(String name) throws BSFException {
        Object bean = beans.lookup(required(name, "bean name"));
        if (bean == null) {
            throw invalid("no such bean: " + name);
        }
        return bean;
    }

    private Object array(String name) throws BSFException {
        Object array = bean(name);
        if (!array.getClass().isArray()) {
            throw invalid("bean " + name + " is a " + array.getClass().getName() + ", not an array");
        }
        return array;
    }

    /** The loader for class names: the given one, else the thread's, else this class's. */
    private ClassLoader loader() {
        ClassLoader loader = classLoader;
        if (loader == null) {
            loader = Thread.currentThread().getContextClassLoader();
        }
        if (loader == null) {
            loader = BsfCommands.class.getClassLoader();
        }
        return loader;
    }

    /**
     * A type by name: a primitive type, a class (a nested one also as
     * Outer.Inner), or either followed by one "[]" per array dimension.
     */
    private Class<?> type(String name) throws BSFException {
        if (name.endsWith("[]")) {
            return type(name.substring(0, name.length() - 2).strip()).arrayType();
        }
        Class<?> primitive = PRIMITIVES.get(name);
        return primitive != null ? primitive : loadClass(name);
    }

    /** A class by name, resolved once per loader and then kept. */
    private Class<?> loadClass(String name) throws BSFException {
        ClassLoader loader = loader();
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
            throw invalid("no such class: " + name);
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

    private static Field field(Class<?> type, String name, boolean wantStatic) throws BSFException {
        Field field = MemberCache.field(type, name, wantStatic);
        if (field == null) {
            throw invalid("there is no public " + (wantStatic ? "static " : "") + "field '" + name
                    + "' of class " + type.getName());
        }
        return field;
    }

    private static Object read(Field field, Object bean) throws BSFException {
        try {
            return field.get(bean);
        } catch (IllegalAccessException e) {
            throw invalid("field " + describe(field) + " cannot be accessed: " + e.getMessage());
        }
    }

    private static Object call(MethodSelector.Choice choice, Object target) throws BSFException {
        Executable executable = choice.executable();
        try {
            if (executable instanceof Method) {
                return ((Method) executable).invoke(target, choice.arguments());
            }
            return ((Constructor<?>) executable).newInstance(choice.arguments());
        } catch (InvocationTargetException e) {
            Throwable cause = e.getCause();
            throw new BSFException(BSFException.REASON_EXECUTION_ERROR,
                    MethodSelector.signature(executable) + " threw " + cause, cause);
        } catch (IllegalAccessException | InstantiationException e) {
            throw invalid(MethodSelector.signature(executable) + " cannot be called: " + e.getMessage());
        }
    }

    /**
     * @return the public types in exported packages among {@code type}, its
     *         superclasses and all its interfaces, the class chain first
     */
    static List<Class<?>> accessibleTypes(Class<?> type) {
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
        List<Class<?>> accessible = new ArrayList<>();
        for (Class<?> c : all) {
            if (isAccessible(c)) {
                accessible.add(c);
            }
        }
        return accessible;
    }

    static boolean isAccessible(Class<?> type) {
        return Modifier.isPublic(type.getModifiers())
                && type.getModule().isExported(type.getPackageName());
    }

    private static String describe(Field field) {
        return field.getDeclaringClass().getName() + "." + field.getName();
    }

    private static void expect(String[] args, int min, int max, String what) throws BSFException {
        expectCount(args.length, min, max, what);
    }

    private static void expectCount(int count, int min, int max, String what) throws BSFException {
        if (count < min || count > max) {
            throw invalid("expects " + what + ", got " + count + " argument(s)");
        }
    }

    private static String required(String text, String what) throws BSFException {
        if (text == null || text.isEmpty()) {
            throw invalid("the " + what + " is missing");
        }
        return text;
    }

    private static BSFException invalid(String message) {
        return new BSFException(BSFException.REASON_INVALID_ARGUMENT, message);
    }
}
