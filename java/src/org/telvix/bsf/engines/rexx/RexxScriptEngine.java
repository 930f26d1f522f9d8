package org.telvix.bsf.engines.rexx;

import java.io.IOException;
import java.io.Reader;
import java.io.UncheckedIOException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.time.Duration;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.HashMap;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.WeakHashMap;

import javax.script.AbstractScriptEngine;
import javax.script.Bindings;
import javax.script.Compilable;
import javax.script.CompiledScript;
import javax.script.Invocable;
import javax.script.ScriptContext;
import javax.script.ScriptEngine;
import javax.script.ScriptEngineFactory;
import javax.script.ScriptException;
import javax.script.SimpleBindings;

import org.apache.bsf.BSFException;

/**
 * The Rexx engine for {@code javax.script}.
 *
 * <ul>
 * <li><b>Bindings.</b> Before a run, the values of the global and then the
 *     engine scope (the engine scope wins) whose names are Rexx symbols
 *     become Rexx variables: strings, numbers, characters and booleans (1 or
 *     0) as their text. A name ending in a period with a {@code Map} value
 *     sets that stem's tails, with a {@code List} value tails 1 to n and 0
 *     for the count. Any other object becomes a bean under its binding name
 *     ({@code BSF('invoke', 'list', 'add', 'x')}), and the variable of that
 *     name holds the bean name. After the run every variable the script
 *     created or changed is written to the engine scope: a simple symbol
 *     as a {@code String} under the name of the binding it came from, or
 *     else its name in lower case; a stem as a {@code Map} from tail to
 *     value under its lower-case name with the period ("lines."), its
 *     default value under the tail "".</li>
 * <li><b>Arguments.</b> The context attribute {@code javax.script.argv}
 *     ({@link ScriptEngine#ARGV}), an array, gives the script its
 *     arguments, one Rexx argument per element ({@code parse arg a, b}).</li>
 * <li><b>Streams.</b> SAY goes to the context's writer, trace and error
 *     lines to its error writer, and terminal reads ({@code pull} and
 *     {@code parse pull} with an empty queue, interactive trace) come from
 *     its reader. In the Linux build the default input stream
 *     ({@code linein()}, {@code charin()}, {@code lines()},
 *     {@code chars()}, {@code parse linein}, {@code parse external}) reads
 *     the reader too, from the same place; elsewhere it reads the process's
 *     standard input. The reader is read no further than the line the
 *     script is in, so the next run with the context goes on from
 *     there.</li>
 * <li><b>Errors</b> are {@code ScriptException}s with the file name, line
 *     number, and in the message the Rexx error number and text, for syntax
 *     and run-time errors, and for a failed {@code BSF} call that call's
 *     message; the cause is the exception of the last failed {@code BSF}
 *     call of the run, or for a plain Rexx error a {@link RexxException}
 *     whose stack trace holds the Rexx call stack. The column is -1:
 *     Regina reports none.</li>
 * <li><b>Stopping.</b> A script runs on the calling thread when it cannot
 *     call itself and the thread has the stack for it, and otherwise on a
 *     thread of its own while the caller waits (see {@link RexxThreads}).
 *     Either way interrupting the caller,
 *     {@code Future.cancel(true)} on a task that runs it, or a timeout
 *     ({@link #setTimeout}, or the context attribute {@link #TIMEOUT}, a
 *     {@code Duration} or milliseconds) raises HALT in the script, which
 *     {@code signal on halt} can trap; untrapped, the run ends with a
 *     {@code ScriptException} that says it was halted.</li>
 * <li><b>Access policy.</b> A run follows the {@link RexxAccessPolicy}
 *     that the context attribute {@value RexxAccessPolicy#ATTRIBUTE} gives
 *     (in either scope; a policy, or "full" or "untrusted"), else the
 *     engine's ({@link #setAccessPolicy}), which it takes from its factory
 *     or else from the system property {@value RexxAccessPolicy#PROPERTY}
 *     when it is made.</li>
 * <li><b>Compilable</b>: a {@code CompiledScript} keeps Regina's tokenised
 *     image and runs it again without parsing.</li>
 * <li><b>Results</b>: a result or a value written back that is a fresh
 *     bean name comes back as the object ({@link RexxRun#value}).</li>
 * <li><b>Invocable</b>: {@code invokeFunction} calls a routine of the
 *     script last evaluated in the engine's context (its main program does
 *     not run), and a {@code CompiledScript} is {@code Invocable} for its
 *     own routines;
 *     {@code getInterface} returns a proxy whose methods call the routines
 *     of their names (null when the script lacks one), with arguments and
 *     results converted as for the {@code createProxy} command.</li>
 * </ul>
 */
public final class RexxScriptEngine extends AbstractScriptEngine implements Compilable, Invocable {

    /** The context attribute that sets a timeout for a run: a {@code Duration} or milliseconds. */
    public static final String TIMEOUT = "org.telvix.rexx.timeout";

    private final ScriptEngineFactory factory;
    private final RexxAndJava peer;
    private volatile RexxAccessPolicy policy;
    private volatile Duration timeout;
    /** The script last evaluated (or compiled) in each context, whose routines Invocable calls. */
    private final Map<ScriptContext, String> lastSources = Collections.synchronizedMap(new WeakHashMap<>());
    /** The runs in progress that hold each bean of a binding. */
    private final Map<String, Integer> beanHolds = new HashMap<>();

    RexxScriptEngine(ScriptEngineFactory factory, RexxAccessPolicy policy) {
        this.factory = factory;
        this.policy = policy;
        this.peer = new RexxAndJava(new BeanRegistry(), null, policy);
    }

    /** Sets the policy of the runs whose context names none. */
    public void setAccessPolicy(RexxAccessPolicy policy) {
        this.policy = java.util.Objects.requireNonNull(policy);
    }

    /** @return the policy of the runs whose context names none */
    public RexxAccessPolicy getAccessPolicy() {
        return policy;
    }

    /** Halts every run of this engine that lasts longer than {@code timeout}; null for no limit. */
    public void setTimeout(Duration timeout) {
        this.timeout = timeout;
    }

    @Override
    public ScriptEngineFactory getFactory() {
        return factory;
    }

    @Override
    public Bindings createBindings() {
        return new SimpleBindings();
    }

    @Override
    public Object eval(String script, ScriptContext context) throws ScriptException {
        lastSources.put(context, script);
        RexxAndJava rexx = peer();
        // A class rather than a lambda: the first eval of a fresh VM would
        // pay for the lambda's bootstrap.
        return execute(new RunMaker() {
            @Override
            public RexxRun make() {
                return withArgv(new RexxRun(rexx, fileName(context), script), context);
            }
        }, context);
    }

    /** The context's {@code javax.script.argv}, an array, as the script's arguments (parse arg a, b). */
    private RexxRun withArgv(RexxRun run, ScriptContext context) {
        Object argv = context.getAttribute(ScriptEngine.ARGV);
        if (argv instanceof Object[]) {
            run.arguments(RexxScripts.argumentTexts(java.util.Arrays.asList((Object[]) argv), peer.getBeans()));
        }
        return run;
    }

    @Override
    public Object eval(Reader reader, ScriptContext context) throws ScriptException {
        return eval(readAll(reader), context);
    }

    @Override
    public CompiledScript compile(String script) throws ScriptException {
        String name = fileName(context);
        RexxAndJava rexx = peer();
        // Parsed where scripts run: a syntax error is then reported with its
        // own line (see RexxThreads).
        RexxRun compiler = new RexxRun(rexx, name, script).compileOnly();
        try {
            RexxThreads.execute(compiler, null);
        } catch (RexxRun.Failure e) {
            if (!e.isHalted()) {
                throw scriptException(e);
            }
        } catch (BSFException e) {
            throw bsfFailure(e);
        }
        byte[] image = compiler.image();
        return new RexxCompiledScript(rexx, name, script, image);
    }

    /**
     * A compiled script: it runs its image, and it is {@link Invocable} for
     * its own routines, whatever the engine runs meanwhile. Its invocations
     * run in the engine's context, as the engine's own do.
     */
    private final class RexxCompiledScript extends CompiledScript implements Invocable {
        private final RexxAndJava rexx;
        private final String name;
        private final String script;
        private final byte[] image;

        RexxCompiledScript(RexxAndJava rexx, String name, String script, byte[] image) {
            this.rexx = rexx;
            this.name = name;
            this.script = script;
            this.image = image;
        }

        @Override
        public Object eval(ScriptContext context) throws ScriptException {
            lastSources.put(context, script);
            return execute(() -> withArgv(image == null ? new RexxRun(rexx, name, script)
                    : RexxRun.ofOwnImage(rexx, name, image, script), context), context);
        }

        @Override
        public ScriptEngine getEngine() {
            return RexxScriptEngine.this;
        }

        @Override
        public Object invokeFunction(String routine, Object... args) throws ScriptException,
                NoSuchMethodException {
            return invokeRoutine(script, routine, args);
        }

        @Override
        public Object invokeMethod(Object thiz, String routine, Object... args) throws ScriptException,
                NoSuchMethodException {
            return RexxScriptEngine.this.invokeMethod(thiz, routine, args);
        }

        @Override
        public <T> T getInterface(Class<T> type) {
            return proxy(script, type);
        }

        @Override
        public <T> T getInterface(Object thiz, Class<T> type) {
            return RexxScriptEngine.this.getInterface(thiz, type);
        }
    }

    @Override
    public CompiledScript compile(Reader reader) throws ScriptException {
        return compile(readAll(reader));
    }

    @Override
    public Object invokeFunction(String name, Object... args) throws ScriptException, NoSuchMethodException {
        String source = lastSources.get(context);
        if (source == null) {
            throw new NoSuchMethodException("no Rexx script has been evaluated or compiled in the engine's context,"
                    + " so there is no routine " + name);
        }
        return invokeRoutine(source, name, args);
    }

    @Override
    public Object invokeMethod(Object thiz, String name, Object... args) throws ScriptException,
            NoSuchMethodException {
        if (!(thiz instanceof String)) {
            throw new IllegalArgumentException("Rexx has no objects: invokeMethod takes a String of Rexx source "
                    + "that holds the routine, not " + (thiz == null ? "null" : thiz.getClass().getName()));
        }
        return invokeRoutine((String) thiz, name, args);
    }

    @Override
    public <T> T getInterface(Class<T> type) {
        if (type == null || !type.isInterface()) {
            throw new IllegalArgumentException("getInterface needs an interface, not " + type);
        }
        String source = lastSources.get(context);
        return source == null ? null : proxy(source, type);
    }

    @Override
    public <T> T getInterface(Object thiz, Class<T> type) {
        if (!(thiz instanceof String)) {
            throw new IllegalArgumentException("getInterface takes a String of Rexx source, not "
                    + (thiz == null ? "null" : thiz.getClass().getName()));
        }
        return proxy((String) thiz, type);
    }

    // --- Running ---

    private RexxAndJava peer() throws ScriptException {
        try {
            Java4Rexx.loadLibrary();
        } catch (UnsatisfiedLinkError e) {
            ScriptException failure = new ScriptException(e.getMessage());
            failure.initCause(e);
            throw failure;
        }
        return peer;
    }

    private Object invokeRoutine(String source, String name, Object[] args) throws ScriptException,
            NoSuchMethodException {
        // The library, which peer() loads, finds the labels.
        RexxAndJava rexx = peer();
        if (!RexxScripts.hasLabel(source, name)) {
            throw new NoSuchMethodException("the Rexx script has no routine " + name);
        }
        return execute(() -> {
            String[] texts = RexxScripts.argumentTexts(args == null ? null : Arrays.asList(args), rexx.getBeans());
            try {
                return new RexxRun(rexx, fileName(context), RexxScripts.routineInvocation(name, texts, source))
                        .arguments(texts);
            } catch (BSFException e) {
                throw bsfFailure(e);
            }
        }, context);
    }

    /** Makes the run of one call, within its scope of beans. */
    @FunctionalInterface
    private interface RunMaker {
        RexxRun make() throws ScriptException;
    }

    /**
     * Makes a run and runs it with the context's bindings, streams and
     * timeout. The calling thread's part (arguments and stem values that are
     * objects get fresh bean names) is a run scope of the beans, as the run's
     * own part is on its thread: those beans go when the call ends.
     */
    private Object execute(RunMaker maker, ScriptContext context) throws ScriptException {
        BeanRegistry beans = peer.getBeans();
        int scope = beans.beginRunScope();
        try {
            return execute(maker.make(), context);
        } finally {
            beans.endScope(scope);
        }
    }

    private Object execute(RexxRun run, ScriptContext context) throws ScriptException {
        List<String> beanNames = new ArrayList<>();
        Map<String, Given> given = bind(run, context, beanNames);
        run.console(context.getWriter(), context.getErrorWriter(), context.getReader());
        // A script that can set no variable leaves the bindings as they are:
        // its variables need not be read back.
        if (!run.setsNothing()) {
            run.collectVariables();
        }
        try {
            Object named = context.getAttribute(RexxAccessPolicy.ATTRIBUTE);
            run.accessPolicy(named != null ? RexxAccessPolicy.of(named) : policy);
        } catch (IllegalArgumentException e) {
            throw new ScriptException(e.getMessage());
        }
        try {
            RexxThreads.execute(run, timeout(context));
            writeBack(run, given, context);
            return run.value();
        } catch (RexxRun.Failure e) {
            throw scriptException(e);
        } catch (BSFException e) {
            throw bsfFailure(e);
        } catch (UncheckedIOException e) {
            // The context's reader or writer failed; the run kept it for now.
            ScriptException failure = new ScriptException("a console stream of the script context failed: "
                    + e.getCause());
            failure.initCause(e.getCause());
            throw failure;
        } finally {
            for (String bean : beanNames) {
                releaseBean(bean);
            }
        }
    }

    /**
     * Registers a binding's object as a bean for one run. Runs on several
     * threads may bind the same name: the bean stays while any of them
     * runs, and the newest binding's object is the one registered.
     */
    private void holdBean(String name, Object value) {
        synchronized (beanHolds) {
            beanHolds.merge(name, 1, Integer::sum);
            peer.getBeans().register(name, value);
        }
    }

    private void releaseBean(String name) {
        synchronized (beanHolds) {
            if (beanHolds.merge(name, -1, Integer::sum) <= 0) {
                beanHolds.remove(name);
                peer.getBeans().unregister(name);
            }
        }
    }

    private Duration timeout(ScriptContext context) {
        Object value = context.getAttribute(TIMEOUT);
        if (value instanceof Duration) {
            return (Duration) value;
        }
        if (value instanceof Number) {
            return Duration.ofMillis(((Number) value).longValue());
        }
        return timeout;
    }

    /** The scopes whose bindings a script gets, the engine's last, so that its names win. */
    private static final int[] SCOPES = {ScriptContext.GLOBAL_SCOPE, ScriptContext.ENGINE_SCOPE};

    /**
     * Sets the run's variables from the context's bindings. Returns, by Rexx
     * name, the binding name and text each variable got, so that what the
     * script leaves unchanged is not written back.
     */
    private Map<String, Given> bind(RexxRun run, ScriptContext context, List<String> beanNames) {
        Map<String, Object> values = Map.of();
        for (int scope : SCOPES) {
            Bindings bindings = context.getBindings(scope);
            // An empty scope, as the global one mostly is, is not copied.
            if (bindings != null && !bindings.isEmpty()) {
                if (values.isEmpty()) {
                    values = new LinkedHashMap<>();
                }
                // Runs on other threads write back into the same bindings.
                synchronized (bindings) {
                    values.putAll(bindings);
                }
            }
        }
        Map<String, Given> given = new HashMap<>();
        for (Map.Entry<String, Object> entry : values.entrySet()) {
            String name = entry.getKey();
            Object value = entry.getValue();
            if (value == null || name.equals(RexxAccessPolicy.ATTRIBUTE)) {
                continue;
            }
            boolean stem = name.endsWith(".") && RexxScripts.isSymbol(name, 0, name.length() - 1);
            if (stem && value instanceof Map) {
                for (Map.Entry<?, ?> tail : ((Map<?, ?>) value).entrySet()) {
                    set(run, given, name, name + tail.getKey(), tail.getValue());
                }
            } else if (stem && value instanceof List) {
                List<?> list = (List<?>) value;
                set(run, given, name, name + "0", list.size());
                for (int i = 0; i < list.size(); i++) {
                    set(run, given, name, name + (i + 1), list.get(i));
                }
            } else if (RexxScripts.isSymbol(name)) {
                if (!ResultFormatter.isPlain(value)) {
                    holdBean(name, value);
                    beanNames.add(name);
                    set(run, given, name, name, name);
                } else {
                    set(run, given, name, name, value);
                }
            }
        }
        return given;
    }

    /** What a variable was given from the bindings: the binding's name and the variable's text. */
    private record Given(String binding, String text) {
    }

    private void set(RexxRun run, Map<String, Given> given, String bindingName, String rexxName, Object value) {
        String text = value == null ? null : ResultFormatter.format(value, peer.getBeans());
        if (text == null) {
            return;
        }
        run.variable(rexxName, text);
        given.put(rexxName.toUpperCase(Locale.ROOT), new Given(bindingName, text));
    }

    /**
     * Writes what the script created or changed to the engine scope, as the
     * class comment says; a value that named a fresh bean as the run ended
     * goes as that bean.
     */
    private static void writeBack(RexxRun run, Map<String, Given> given, ScriptContext context) {
        Bindings engine = context.getBindings(ScriptContext.ENGINE_SCOPE);
        // Runs on other threads read and write the same bindings.
        synchronized (engine) {
            writeBack(run, given, engine);
        }
    }

    private static void writeBack(RexxRun run, Map<String, Given> given, Bindings engine) {
        Map<String, Object> beans = run.beanVariables();
        Map<String, Map<String, Object>> stems = new LinkedHashMap<>();
        for (Map.Entry<String, String> variable : run.variables().entrySet()) {
            String name = variable.getKey();
            String text = variable.getValue();
            Given before = given.get(name);
            if (before != null && before.text().equals(text)) {
                continue;
            }
            Object value = beans.isEmpty() ? text : beans.getOrDefault(name, text);
            int dot = name.indexOf('.');
            if (dot < 0) {
                engine.put(before != null ? before.binding() : name.toLowerCase(Locale.ROOT), value);
            } else {
                String stem = name.substring(0, dot + 1).toLowerCase(Locale.ROOT);
                stems.computeIfAbsent(stem, k -> new LinkedHashMap<>()).put(name.substring(dot + 1), value);
            }
        }
        for (Map.Entry<String, Map<String, Object>> stem : stems.entrySet()) {
            engine.put(stem.getKey(), stem.getValue());
        }
    }

    private static String fileName(ScriptContext context) {
        Object name = context.getAttribute(ScriptEngine.FILENAME);
        return name == null ? null : name.toString();
    }

    static ScriptException scriptException(RexxRun.Failure e) {
        ScriptException failure = new ScriptException(e.getMessage(), e.getFileName(), e.getLineNumber());
        failure.initCause(e.engineCause());
        return failure;
    }

    private static ScriptException bsfFailure(BSFException e) {
        ScriptException failure = new ScriptException(e.getMessage());
        failure.initCause(e);
        return failure;
    }

    private static String readAll(Reader reader) throws ScriptException {
        StringBuilder text = new StringBuilder();
        char[] buffer = new char[8192];
        try {
            for (int n; (n = reader.read(buffer)) >= 0;) {
                text.append(buffer, 0, n);
            }
        } catch (IOException e) {
            throw new ScriptException(e);
        }
        return text.toString();
    }

    /**
     * A proxy whose abstract methods call the routines of their names in
     * {@code source}, through the handler that the {@code createProxy}
     * command uses; null when a method has no such routine.
     */
    private <T> T proxy(String source, Class<T> type) {
        if (type == null || !type.isInterface()) {
            throw new IllegalArgumentException("getInterface needs an interface, not " + type);
        }
        for (Method method : type.getMethods()) {
            if (Modifier.isAbstract(method.getModifiers()) && !RexxScripts.hasLabel(source, method.getName())) {
                return null;
            }
        }
        RexxRoutine handler = RexxRoutine.ofValues(source, this::runRoutine, new ArgumentConverter(peer.getBeans()));
        return type.cast(handler.proxy(type.getClassLoader(), new Class<?>[] {type}));
    }

    /** Runs for a proxy: the routine {@code texts[0]} of {@code source} with the other texts. */
    private Object runRoutine(String fileName, String source, String[] texts) throws BSFException {
        try {
            return invokeRoutine(source, texts[0], Arrays.copyOfRange(texts, 1, texts.length));
        } catch (ScriptException e) {
            throw RexxErrors.bsfException(BSFException.REASON_EXECUTION_ERROR, e.getMessage(), e);
        } catch (NoSuchMethodException e) {
            throw RexxErrors.bsfException(BSFException.REASON_INVALID_ARGUMENT, e.getMessage(), e);
        }
    }
}
