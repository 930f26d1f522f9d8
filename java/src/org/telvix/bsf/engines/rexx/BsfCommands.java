package org.telvix.bsf.engines.rexx;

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
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Set;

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
            "getFieldValue", "setFieldValue", "getStaticValue");

    private final BeanRegistry beans;
    private final ArgumentConverter converter;
    private final ClassLoader classLoader;

    /**
     * @param beans the beans that names refer to
     * @param classLoader the loader for class names; null means the calling
     *        thread's context class loader, or this class's loader if the
     *        thread has none
     */
    public BsfCommands(BeanRegistry beans, ClassLoader classLoader) {
        this.beans = beans;
        this.converter = new ArgumentConverter(beans);
        this.classLoader = classLoader;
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
        String[] args = Arrays.copyOfRange(texts, 1, texts.length);
        try {
            switch (command) {
                case "registerBean":
                    return registerBean(args);
                case "unregisterBean":
                    expect(args, 1, 1, "a bean name");
                    return beans.unregister(args[0]) ? "1" : "0";
                case "lookupBean":
                    return lookupBean(args);
                case "invoke":
                    return invoke(args);
                case "invokeStatic":
                    return invokeStatic(args);
                case "getFieldValue":
                    return getFieldValue(args);
                case "setFieldValue":
                    setFieldValue(args);
                    return null;
                default:
                    return getStaticValue(args);
            }
        } catch (BSFException e) {
            throw new BSFException(e.getReason(), command + ": " + e.getMessage(),
                    e.getTargetException());
        } catch (RuntimeException e) {
            throw new BSFException(BSFException.REASON_OTHER_ERROR, command + ": " + e, e);
        }
    }

    private static String canonical(String name) {
        for (String command : COMMANDS) {
            if (command.equalsIgnoreCase(name)) {
                return command;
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
        String[] rest = Arrays.copyOfRange(args, 2, args.length);
        List<Constructor<?>> constructors = isAccessible(type)
                ? Arrays.asList(type.getConstructors()) : List.of();
        MethodSelector.Choice choice = MethodSelector.select("constructor",
                "constructor of class " + type.getName(), constructors, rest, converter);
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

    private String invoke(String[] args) throws BSFException {
        expect(args, 2, Integer.MAX_VALUE, "a bean name, a method name and the method's arguments");
        Object bean = bean(args[0]);
        String name = required(args[1], "method name");
        List<Method> candidates = new ArrayList<>();
        for (Class<?> type : accessibleTypes(bean.getClass())) {
            for (Method method : type.getMethods()) {
                if (method.getName().equals(name) && isAccessible(method.getDeclaringClass())) {
                    candidates.add(method);
                }
            }
        }
        MethodSelector.Choice choice = MethodSelector.select("method",
                "method '" + name + "' of class " + bean.getClass().getName(), candidates,
                Arrays.copyOfRange(args, 2, args.length), converter);
        return ResultFormatter.format(call(choice, bean), beans);
    }

    private String invokeStatic(String[] args) throws BSFException {
        expect(args, 2, Integer.MAX_VALUE, "a class name, a method name and the method's arguments");
        Class<?> type = loadClass(required(args[0], "class name"));
        String name = required(args[1], "method name");
        List<Method> candidates = new ArrayList<>();
        for (Method method : type.getMethods()) {
            if (method.getName().equals(name) && Modifier.isStatic(method.getModifiers())
                    && isAccessible(method.getDeclaringClass())) {
                candidates.add(method);
            }
        }
        MethodSelector.Choice choice = MethodSelector.select("method",
                "static method '" + name + "' of class " + type.getName(), candidates,
                Arrays.copyOfRange(args, 2, args.length), converter);
        return ResultFormatter.format(call(choice, null), beans);
    }

    private String getFieldValue(String[] args) throws BSFException {
        expect(args, 2, 2, "a bean name and a field name");
        Object bean = bean(args[0]);
        Field field = field(bean.getClass(), required(args[1], "field name"), false);
        return ResultFormatter.format(read(field, bean), beans);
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

    private Object bean(String name) throws BSFException {
        Object bean = beans.lookup(required(name, "bean name"));
        if (bean == null) {
            throw invalid("no such bean: " + name);
        }
        return bean;
    }

    private Class<?> loadClass(String name) throws BSFException {
        ClassLoader loader = classLoader;
        if (loader == null) {
            loader = Thread.currentThread().getContextClassLoader();
        }
        if (loader == null) {
            loader = BsfCommands.class.getClassLoader();
        }
        try {
            return Class.forName(name, true, loader);
        } catch (ClassNotFoundException | NoClassDefFoundError e) {
            throw invalid("no such class: " + name);
        } catch (ExceptionInInitializerError e) {
            throw new BSFException(BSFException.REASON_EXECUTION_ERROR,
                    "class " + name + " failed to initialize: " + e.getCause(), e.getCause());
        } catch (LinkageError e) {
            throw new BSFException(BSFException.REASON_OTHER_ERROR,
                    "class " + name + " cannot be loaded: " + e, e);
        }
    }

    private static Field field(Class<?> type, String name, boolean wantStatic) throws BSFException {
        for (Class<?> candidate : accessibleTypes(type)) {
            try {
                Field field = candidate.getField(name);
                if (isAccessible(field.getDeclaringClass())
                        && (!wantStatic || Modifier.isStatic(field.getModifiers()))) {
                    return field;
                }
            } catch (NoSuchFieldException e) {
                // The next accessible supertype may declare it.
            }
        }
        throw invalid("there is no public " + (wantStatic ? "static " : "") + "field '" + name
                + "' of class " + type.getName());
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

    private static boolean isAccessible(Class<?> type) {
        return Modifier.isPublic(type.getModifiers())
                && type.getModule().isExported(type.getPackageName());
    }

    private static String describe(Field field) {
        return field.getDeclaringClass().getName() + "." + field.getName();
    }

    private static void expect(String[] args, int min, int max, String what) throws BSFException {
        if (args.length < min || args.length > max) {
            throw invalid("expects " + what + ", got " + args.length + " argument(s)");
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
