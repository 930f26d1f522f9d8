package org.telvix.bsf.engines.rexx;

import java.lang.reflect.Constructor;
import java.lang.reflect.Executable;
import java.lang.reflect.Field;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.nio.ByteBuffer;
import java.util.HashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;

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
 * <tr><td>box type value</td><td>a bean of the box of a primitive type
 *     (int, long, double, boolean, char, byte, short, float) holding the
 *     value, to pass a typed value to an {@code Object} parameter</td></tr>
 * </table>
 *
 * <p>Arguments convert by the rules of {@link ArgumentConverter}, overloads
 * are chosen by {@link MethodSelector}, and results come back by the rules
 * of {@link ResultFormatter}. Only public members of public types in
 * exported packages are reached; a public method of a hidden class (such as
 * the iterator of a JDK collection) is called through the public interface
 * or superclass that declares it. Every failure is a {@link BSFException}
 * whose message starts with the command name.
 *
 * <p>Class names are resolved by {@link ClassResolver}, the members reached
 * are kept by {@link MemberCache}, and what each call of {@code invoke},
 * {@code invokeStatic} and {@code getFieldValue} reached by
 * {@link CallSites}.
 *
 * <p>The peer's {@link RexxAccessPolicy} is asked where a command has
 * resolved its class and member, in the few functions below that every
 * handler resolves through ({@link #loadClass}, {@link #type},
 * {@link #methods}, {@link #staticMethods}, {@link #constructors},
 * {@link #field}), so that no command, overload, varargs form or field
 * passes it by; the policy keeps its verdicts. A call site keeps only what
 * the policy allowed, and its table belongs to this object, whose policy
 * never changes, so a call that finds its site needs no verdict. A
 * refusal fails the command as any other failure does.
 */
public final class BsfCommands {

    /**
     * The commands. Each constant is spelt as its command is documented, and
     * {@link #run} gives each its handler in a switch that the compiler
     * checks for completeness, so there is no command without one.
     */
    private enum Command {
        registerBean, unregisterBean, lookupBean, invoke, invokeStatic, getFieldValue, setFieldValue,
        getStaticValue, releaseBean, beginScope, endScope, classForName, newArray, arrayGet, arrayPut,
        arrayLength, iterator, lastException, createProxy, box
    }

    /** The command names in their documented spelling. */
    public static final List<String> COMMANDS = names();

    /** The commands by their documented spelling, the common case, and by upper case. */
    private static final Map<String, Command> SPELLINGS = new HashMap<>();

    static {
        RexxErrors.initialise();
        for (Command command : Command.values()) {
            SPELLINGS.put(command.name(), command);
            SPELLINGS.put(command.name().toUpperCase(Locale.ROOT), command);
        }
    }

    private final BeanRegistry beans;
    private final RexxAccessPolicy policy;
    private final ArgumentConverter converter;
    /** The peer's loader for class names; null for the calling thread's. */
    private final ClassLoader classLoader;
    private final ClassResolver classes = new ClassResolver();
    private final RexxRoutine.Runner runner;
    /** The exception of the last failed command on each thread. */
    private final ThreadLocal<Throwable> lastException = new ThreadLocal<>();
    /* The sites of the three member commands that loops call most. */
    private final CallSites.Site[] invokeSites = CallSites.table();
    private final CallSites.Site[] staticSites = CallSites.table();
    private final CallSites.Site[] fieldSites = CallSites.table();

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
        this(beans, classLoader, runner, RexxAccessPolicy.full());
    }

    /**
     * @param beans the beans that names refer to
     * @param classLoader as above
     * @param runner as above
     * @param policy what the commands may reach
     */
    public BsfCommands(BeanRegistry beans, ClassLoader classLoader, RexxRoutine.Runner runner,
                       RexxAccessPolicy policy) {
        this.beans = beans;
        this.policy = policy;
        this.converter = new ArgumentConverter(beans);
        this.classLoader = classLoader;
        this.runner = runner;
    }

    /** @return the registry that bean names refer to */
    public BeanRegistry beans() {
        return beans;
    }

    /** @return what the commands may reach */
    public RexxAccessPolicy policy() {
        return policy;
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
        return execute(texts, null);
    }

    /**
     * Runs one command as {@link #execute(String[])} does; a
     * {@code getFieldValue} may leave a field site in {@code frame}, when
     * one is given, while no recording runs.
     */
    String execute(String[] texts, BsfCallFrame frame) throws BSFException {
        return FlightEvents.on() ? recorded(texts) : dispatch(texts, frame);
    }

    /** Runs one command as {@link #execute} does, with the flight recorder's event of the call. */
    private String recorded(String[] texts) throws BSFException {
        BsfCallEvent event = new BsfCallEvent();
        if (event.isEnabled()) {
            Command command = texts == null || texts.length == 0 || texts[0] == null ? null : canonical(texts[0]);
            event.command = command != null ? command.name() : texts == null || texts.length == 0 ? null : texts[0];
            if (command != null) {
                describe(event, command, texts);
            }
        }
        event.begin();
        Throwable failure = null;
        try {
            return dispatch(texts, null);
        } catch (BSFException e) {
            failure = e.getTargetException() != null ? e.getTargetException() : e;
            throw e;
        } catch (RuntimeException | Error e) {
            failure = e;
            throw e;
        } finally {
            event.end();
            if (event.shouldCommit()) {
                event.outcome = FlightEvents.outcome(failure);
                event.message = failure == null ? null : failure.getMessage();
                event.commit();
            }
        }
    }

    /** The class and member that a call of {@code command} reaches, for its event, as far as the texts tell. */
    private void describe(BsfCallEvent event, Command command, String[] texts) {
        String first = texts.length > 1 ? texts[1] : null;
        String second = texts.length > 2 ? texts[2] : null;
        switch (command) {
            case invokeStatic, getStaticValue -> {
                event.className = first;
                event.member = second;
            }
            case registerBean -> {
                event.className = second;
                event.member = "<init>";
            }
            case classForName, newArray -> event.className = first;
            case invoke, getFieldValue, setFieldValue -> {
                event.className = beanClass(first);
                event.member = second;
            }
            case box -> event.className = first;
            case createProxy, beginScope, endScope, lastException -> { }
            default -> event.className = beanClass(first);
        }
    }

    private String beanClass(String name) {
        Object bean = beans.lookup(name);
        return bean == null ? null : bean.getClass().getName();
    }

    private String dispatch(String[] texts, BsfCallFrame frame) throws BSFException {
        if (texts == null || texts.length == 0 || texts[0] == null) {
            throw invalid("no BSF command given; the first argument names one of " + COMMANDS);
        }
        Command command = canonical(texts[0]);
        if (command == null) {
            throw invalid("unknown BSF command '" + texts[0] + "'; known commands are " + COMMANDS);
        }
        try {
            return run(command, texts, frame);
        } catch (BSFException e) {
            Throwable target = e.getTargetException();
            BSFException failure = RexxErrors.bsfException(e.getReason(), command + ": " + e.getMessage(), target);
            lastException.set(target != null ? target : failure);
            if (e instanceof Refused) {
                RexxRun.noteRefusal(policy, ((Refused) e).refusal, failure);
            }
            throw failure;
        } catch (RuntimeException e) {
            lastException.set(e);
            throw RexxErrors.bsfException(BSFException.REASON_OTHER_ERROR, command + ": " + e, e);
        }
    }

    /**
     * Hands the texts, the command name first, to the command's handler.
     * There is no default: a command added without a handler does not
     * compile.
     */
    private String run(Command command, String[] texts, BsfCallFrame frame) throws BSFException {
        return switch (command) {
            case registerBean -> registerBean(texts);
            case unregisterBean -> unregisterBean(texts);
            case lookupBean -> lookupBean(texts);
            case invoke -> invoke(texts);
            case invokeStatic -> invokeStatic(texts);
            case getFieldValue -> getFieldValue(texts, frame);
            case setFieldValue -> setFieldValue(texts);
            case getStaticValue -> getStaticValue(texts);
            case releaseBean -> releaseBean(texts);
            case beginScope -> beginScope(texts);
            case endScope -> endScope(texts);
            case classForName -> classForName(texts);
            case newArray -> newArray(texts);
            case arrayGet -> arrayGet(texts);
            case arrayPut -> arrayPut(texts);
            case arrayLength -> arrayLength(texts);
            case iterator -> iterator(texts);
            case lastException -> lastException(texts);
            case createProxy -> createProxy(texts);
            case box -> box(texts);
        };
    }

    private static List<String> names() {
        Command[] commands = Command.values();
        String[] names = new String[commands.length];
        for (int i = 0; i < commands.length; i++) {
            names[i] = commands[i].name();
        }
        return List.of(names);
    }

    private static Command canonical(String name) {
        Command command = SPELLINGS.get(name);
        if (command != null) {
            return command;
        }
        for (Command known : Command.values()) {
            if (known.name().equalsIgnoreCase(name)) {
                return known;
            }
        }
        return null;
    }

    // --- The handlers: each takes the texts as given, the command name at 0 ---

    private String registerBean(String[] texts) throws BSFException {
        expect(texts, 2, Integer.MAX_VALUE,
                "a bean name (empty for a fresh one), a class name and the constructor's arguments");
        Class<?> type = classes.loadClass(required(texts[2], "class name"), loader());
        if (type.isInterface() || Modifier.isAbstract(type.getModifiers())) {
            throw invalid("class " + type.getName() + " is abstract and cannot be instantiated");
        }
        MethodSelector.Choice choice = constructors(Command.registerBean, type).choose(texts, 3, converter);
        Object bean = call(choice, null);
        String name = texts[1];
        if (name == null || name.isEmpty()) {
            return beans.registerFresh(bean);
        }
        beans.register(name, bean);
        return name;
    }

    private String unregisterBean(String[] texts) throws BSFException {
        expect(texts, 1, 1, "a bean name");
        return beans.unregister(texts[1]) ? "1" : "0";
    }

    private String lookupBean(String[] texts) throws BSFException {
        expect(texts, 1, 1, "a bean name");
        Object bean = beans.lookup(texts[1]);
        if (bean == null) {
            return null;
        }
        return ResultFormatter.isPlain(bean) ? ResultFormatter.plainText(bean) : texts[1];
    }

    private String invoke(String[] texts) throws BSFException {
        expect(texts, 2, Integer.MAX_VALUE, "a bean name, a method name and the method's arguments");
        Object bean = bean(texts[1]);
        String name = required(texts[2], "method name");
        Class<?> type = bean.getClass();
        MemberCache.Group methods = (MemberCache.Group) CallSites.member(invokeSites, type, null, name);
        if (methods == null) {
            methods = methods(Command.invoke, type, name);
            CallSites.keep(invokeSites, type, type, null, name, methods);
        }
        return ResultFormatter.format(call(methods.choose(texts, 3, converter), bean), beans);
    }

    private String invokeStatic(String[] texts) throws BSFException {
        expect(texts, 2, Integer.MAX_VALUE, "a class name, a method name and the method's arguments");
        String className = required(texts[1], "class name");
        String name = texts[2];
        ClassLoader loader = loader();
        MemberCache.Group methods = (MemberCache.Group) CallSites.member(staticSites, className, loader, name);
        if (methods == null) {
            Class<?> type = classes.loadClass(className, loader);
            methods = staticMethods(Command.invokeStatic, type, required(name, "method name"));
            CallSites.keep(staticSites, type, className, loader, name, methods);
        }
        return ResultFormatter.format(call(methods.choose(texts, 3, converter), null), beans);
    }

    /**
     * The field's value. With a frame, for a peer without a budget of Java
     * calls, the frame may keep the field as a site: the registry's count
     * of changes is read before the bean is looked up, so that a change in
     * between makes the site stale.
     */
    private String getFieldValue(String[] texts, BsfCallFrame frame) throws BSFException {
        expect(texts, 2, 2, "a bean name and a field name");
        ByteBuffer changes = frame != null && policy.getJavaCallLimit() <= 0 ? beans.changeCounter() : null;
        long count = changes != null ? BeanRegistry.changeCount(changes) : 0;
        Object bean = bean(texts[1]);
        String name = required(texts[2], "field name");
        Class<?> type = bean.getClass();
        Field field = (Field) CallSites.member(fieldSites, type, null, name);
        if (field == null) {
            field = field(Command.getFieldValue, type, name, false);
            CallSites.keep(fieldSites, type, type, null, name, field);
        }
        String text = ResultFormatter.format(read(field, bean), beans);
        if (changes != null) {
            frame.offerField(texts, bean, field, changes, count);
        }
        return text;
    }

    private String setFieldValue(String[] texts) throws BSFException {
        expect(texts, 3, 3, "a bean name, a field name and the value");
        Object bean = bean(texts[1]);
        Field field = field(Command.setFieldValue, bean.getClass(), required(texts[2], "field name"), false);
        if (Modifier.isFinal(field.getModifiers())) {
            throw invalid("field " + describe(field) + " is final");
        }
        ArgumentConverter.Conversion conversion = converter.convert(texts[3], field.getType());
        if (!conversion.succeeded()) {
            throw invalid("conversion failed on the value for field " + describe(field) + ": "
                    + conversion.failure());
        }
        try {
            field.set(bean, conversion.value());
        } catch (IllegalAccessException e) {
            throw invalid("field " + describe(field) + " cannot be accessed: " + e.getMessage());
        }
        return null;
    }

    private String getStaticValue(String[] texts) throws BSFException {
        expect(texts, 2, 2, "a class name and a field name");
        Class<?> type = classes.loadClass(required(texts[1], "class name"), loader());
        Field field = field(Command.getStaticValue, type, required(texts[2], "field name"), true);
        return ResultFormatter.format(read(field, null), beans);
    }

    private String releaseBean(String[] texts) throws BSFException {
        expect(texts, 1, Integer.MAX_VALUE, "one or more bean names");
        int released = 0;
        for (int i = 1; i < texts.length; i++) {
            if (beans.unregister(texts[i])) {
                released++;
            }
        }
        return Integer.toString(released);
    }

    private String beginScope(String[] texts) throws BSFException {
        expect(texts, 0, 0, "no arguments");
        return Integer.toString(beans.beginScope());
    }

    private String endScope(String[] texts) throws BSFException {
        expect(texts, 0, 0, "no arguments");
        int released = beans.endOwnScope();
        if (released < 0) {
            throw invalid("no scope begun with beginScope is open on this thread");
        }
        return Integer.toString(released);
    }

    private String classForName(String[] texts) throws BSFException {
        expect(texts, 1, 1, "a class name");
        guard(Command.classForName);
        return beans.nameFor(type(Command.classForName, required(texts[1], "class name"), loader()));
    }

    private String newArray(String[] texts) throws BSFException {
        expect(texts, 2, Integer.MAX_VALUE, "a component type and one length per dimension");
        Class<?> component = type(Command.newArray, required(texts[1], "component type"), loader());
        return beans.nameFor(JavaArrays.create(component, texts, 2, converter));
    }

    private String arrayGet(String[] texts) throws BSFException {
        expect(texts, 2, Integer.MAX_VALUE, "an array bean and one index per dimension");
        return ResultFormatter.format(JavaArrays.get(array(texts[1]), texts, 2, converter), beans);
    }

    private String arrayPut(String[] texts) throws BSFException {
        expect(texts, 3, Integer.MAX_VALUE, "an array bean, one index per dimension and the value");
        JavaArrays.put(array(texts[1]), texts, 2, converter);
        return null;
    }

    private String arrayLength(String[] texts) throws BSFException {
        expect(texts, 1, 1, "an array bean");
        return Integer.toString(java.lang.reflect.Array.getLength(array(texts[1])));
    }

    private String iterator(String[] texts) throws BSFException {
        expect(texts, 1, 1, "a bean name");
        return beans.nameFor(JavaArrays.iterator(bean(texts[1]), texts[1]));
    }

    private String lastException(String[] texts) throws BSFException {
        expect(texts, 0, 0, "no arguments");
        return ResultFormatter.format(lastException.get(), beans);
    }

    private String createProxy(String[] texts) throws BSFException {
        expect(texts, 3, Integer.MAX_VALUE,
                "'source' or 'file', the routine's source or file name, and one or more interface names");
        guard(Command.createProxy);
        if (runner == null) {
            throw invalid("this peer runs no Rexx routines");
        }
        ClassLoader loader = loader();
        Class<?>[] interfaces = new Class<?>[texts.length - 3];
        for (int i = 3; i < texts.length; i++) {
            Class<?> type = loadClass(Command.createProxy, required(texts[i], "interface name"), loader);
            if (!type.isInterface() || !PublicTypes.isAccessible(type)) {
                throw invalid(type.getName() + " is not a public interface");
            }
            interfaces[i - 3] = type;
        }
        RexxRoutine routine = RexxRoutine.of(required(texts[1], "'source' or 'file'"),
                required(texts[2], "routine"), runner, converter);
        return beans.nameFor(routine.proxy(loader, interfaces));
    }

    /**
     * A bean of the box of a primitive type, so that a text reaches an
     * {@code Object} parameter as a number, a boolean or a character rather
     * than as a {@code String}. The value converts as an argument of that
     * type does.
     */
    private String box(String[] texts) throws BSFException {
        expect(texts, 2, 2, "a primitive type (int, long, double, boolean, char, byte, short, float) and a value");
        Class<?> type = classes.type(required(texts[1], "type"), loader());
        if (!type.isPrimitive() || type == void.class) {
            throw invalid("'" + texts[1] + "' is not a primitive type: int, long, double, boolean, char, byte,"
                    + " short or float");
        }
        ArgumentConverter.Conversion conversion = converter.convert(texts[2], type);
        if (!conversion.succeeded()) {
            throw invalid("the value is no " + type.getName() + ": " + conversion.failure());
        }
        return beans.registerFresh(conversion.value());
    }

    // --- What the handlers share ---

    private ClassLoader loader() {
        return ClassResolver.loader(classLoader);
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

    // --- Resolving, where the policy is asked ---

    /**
     * A class by name, if the policy lets the script name it. The commands
     * that go on to a member of the class ask about the member instead,
     * which the policy judges with its class.
     */
    private Class<?> loadClass(Command command, String name, ClassLoader loader) throws BSFException {
        return allowedType(command, classes.loadClass(name, loader));
    }

    /** A type by name (a primitive, a class or an array type), if the policy lets the script name it. */
    private Class<?> type(Command command, String name, ClassLoader loader) throws BSFException {
        return allowedType(command, classes.type(name, loader));
    }

    private Class<?> allowedType(Command command, Class<?> type) throws BSFException {
        if (!policy.allowsType(type)) {
            throw refuse(command, type, null);
        }
        return type;
    }

    private MemberCache.Group methods(Command command, Class<?> type, String name) throws BSFException {
        return allowed(command, type, "method", name, MemberCache.methods(type, name));
    }

    private MemberCache.Group staticMethods(Command command, Class<?> type, String name) throws BSFException {
        return allowed(command, type, "static method", name, MemberCache.staticMethods(type, name));
    }

    private MemberCache.Group constructors(Command command, Class<?> type) throws BSFException {
        return allowed(command, type, "constructor", RexxAccessPolicy.CONSTRUCTOR, MemberCache.constructors(type));
    }

    private MemberCache.Group allowed(Command command, Class<?> type, String kind, String name,
                                      MemberCache.Group group) throws BSFException {
        if (!policy.allowsMember(type, kind, name, group.candidates())) {
            throw refuse(command, type, name);
        }
        return group;
    }

    private Field field(Command command, Class<?> type, String name, boolean wantStatic) throws BSFException {
        Field field = MemberCache.field(type, name, wantStatic);
        if (!policy.allowsMember(type, wantStatic ? "static field" : "field", name,
                field == null ? List.of() : List.of(field))) {
            throw refuse(command, type, name);
        }
        if (field == null) {
            throw invalid("there is no public " + (wantStatic ? "static " : "") + "field '" + name
                    + "' of class " + type.getName());
        }
        return field;
    }

    /** Refuses {@code command}, one that the policy guards, unless the policy allows it. */
    private void guard(Command command) throws BSFException {
        if (!policy.allowsCommand(command.name())) {
            throw refuse(command, null, null);
        }
    }

    /**
     * A command that the policy refused, on its way to {@link #execute},
     * which fails the command with a plain BSFException of the same text,
     * as any failure of a command, and hands the refusal to the thread's
     * run, which reports it once, or else straight to the policy.
     */
    private static final class Refused extends BSFException {
        private static final long serialVersionUID = 1L;

        final transient RexxAccessPolicy.Refusal refusal;

        Refused(String message, RexxAccessPolicy.Refusal refusal) {
            super(BSFException.REASON_OTHER_ERROR, message);
            this.refusal = refusal;
        }
    }

    /** The refusal of what {@code command} reached, with a text that names it and the policy. */
    private BSFException refuse(Command command, Class<?> type, String member) {
        String className = type == null ? null : type.getTypeName();
        RexxAccessPolicy.Refusal refusal = policy.refusal(command.name(), className, member);
        String what = type == null ? "the command"
                : member == null ? "class " + className
                : RexxAccessPolicy.CONSTRUCTOR.equals(member) ? "the constructors of class " + className
                : "member '" + member + "' of class " + className;
        return new Refused("refused by the access policy '" + policy.getName() + "': " + what, refusal);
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
            throw RexxErrors.bsfException(BSFException.REASON_EXECUTION_ERROR,
                    MethodSelector.signature(executable) + " threw " + cause, cause);
        } catch (IllegalAccessException | InstantiationException e) {
            throw invalid(MethodSelector.signature(executable) + " cannot be called: " + e.getMessage());
        }
    }

    private static String describe(Field field) {
        return field.getDeclaringClass().getName() + "." + field.getName();
    }

    /** Refuses a call whose argument count, the texts after the name, is outside [min, max]. */
    private static void expect(String[] texts, int min, int max, String what) throws BSFException {
        int count = texts.length - 1;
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
