package org.telvix.bsf.engines.rexx;

import java.io.PrintStream;
import java.io.Writer;
import java.util.Arrays;
import java.util.Set;
import java.util.concurrent.ConcurrentHashMap;
import java.util.List;
import java.util.Vector;
import java.util.function.Supplier;

import org.apache.bsf.BSFDeclaredBean;
import org.apache.bsf.BSFException;
import org.apache.bsf.BSFManager;
import org.apache.bsf.util.BSFEngineImpl;

/**
 * The Rexx engine for Apache BSF 2.4: runs Rexx scripts for a
 * {@link BSFManager}, with the manager's beans reachable from the scripts
 * through the {@code BSF} bean commands ({@link BsfCommands}).
 *
 * <pre>{@code
 * BSFManager manager = new BSFManager();
 * manager.declareBean("out", System.out, java.io.PrintStream.class);
 * manager.exec("rexx", "hello.rex", 0, 0,
 *              "call BSF 'invoke', 'out', 'println', 'Hello from Rexx'");
 * Object answer = manager.eval("rexx", "answer.rex", 0, 0, "return 6 * 7");  // "42"
 * }</pre>
 *
 * <ul>
 * <li>{@code eval}, {@code exec} and {@code iexec} run the text as a Rexx
 *     program whose name is {@code source}; {@code eval} returns what the
 *     program returns (a {@code String}, the Java object itself when that
 *     is a fresh bean name, see {@link RexxRun#value}, or null when it
 *     returns nothing), so an expression is evaluated as
 *     {@code return expression}.</li>
 * <li>{@code apply} runs the function body with the arguments as script
 *     arguments, assigned to the parameter names by {@code parse arg}.</li>
 * <li>{@code call(object, name, args)} calls the Rexx routine {@code name}
 *     with the arguments and returns its result; {@code object} is null (a
 *     built-in or external routine) or a {@code String} of Rexx source that
 *     holds the routine as a label.</li>
 * <li>Java arguments reach Rexx by the result rules of
 *     {@link ResultFormatter}: objects other than strings, numbers,
 *     characters and booleans are registered in the manager under fresh bean
 *     names, which the script receives.</li>
 * <li>Each run is a run scope of the bean registry
 *     ({@link BeanRegistry#beginRunScope}): the beans given fresh names
 *     during it, those arguments included, are released when it ends;
 *     declared beans and beans the script registered under a name of its
 *     choosing stay.</li>
 * <li>A failing script throws a {@link BSFException} with the reason
 *     {@code REASON_EXECUTION_ERROR}, the Rexx error number, text and line
 *     in its message (lines counted from the {@code lineNo} given), the
 *     interpreter's own lines after it, and as target and cause the
 *     exception of the last failed {@code BSF} call of the script, or for a
 *     plain Rexx error a {@link RexxException}.</li>
 * <li>A script runs on the calling thread when it cannot call itself and
 *     the thread has the stack for it, and otherwise on a thread of its own
 *     with a large stack while the caller waits (see {@link RexxThreads});
 *     interrupting the caller or {@link #halt} halts it.</li>
 * <li>SAY lines go to {@link System#out} and trace and error lines to
 *     {@link System#err}, the streams in force when each line is written,
 *     so a host that redirects them (as Ant does for its tasks) gets them;
 *     {@code pull} and {@code linein()} read the process's standard
 *     input.</li>
 * </ul>
 *
 * <p>The scripts follow the {@link RexxAccessPolicy} set with
 * {@link #setAccessPolicy} (the engine is {@code manager.loadScriptingEngine("rexx")}),
 * else the one the manager holds as its bean {@value RexxAccessPolicy#ATTRIBUTE}
 * (a policy, or "full" or "untrusted"), else the one the system property
 * {@value RexxAccessPolicy#PROPERTY} named when the engine was initialized.
 *
 * <p>Apache BSF's own {@code Languages.properties} names another class for
 * the language "rexx", and of several such files on the class path the last
 * one wins. kelvane.jar's manifest puts kelvane-languages.jar, which maps
 * "rexx" to this engine, after bsf.jar, so a plain {@code BSFManager} finds
 * it in either order of the two jars; {@link #register} makes this engine
 * the one for "rexx" whatever the class path holds.
 */
public class RexxEngine extends BSFEngineImpl {

    /** The BSF language name of this engine. */
    public static final String LANGUAGE = "rexx";

    /** The file extensions that BSF maps to {@link #LANGUAGE}. */
    public static final List<String> EXTENSIONS = List.of("rex", "rexx");

    private RexxAndJava peer;
    /** The manager's class loader when {@link #peer} was made. */
    private ClassLoader peerLoader;
    private final Set<RexxRun> running = ConcurrentHashMap.newKeySet();
    private volatile RexxAccessPolicy policy;

    /** Sets the access policy of this engine's scripts; null for the manager's or the default. */
    public void setAccessPolicy(RexxAccessPolicy policy) {
        this.policy = policy;
    }

    /** @return the policy the engine's next script follows */
    public RexxAccessPolicy getAccessPolicy() throws BSFException {
        return policyFor(peer());
    }

    /** The policy of a script run by {@code rexx}, the engine's peer. */
    private RexxAccessPolicy policyFor(RexxAndJava rexx) throws BSFException {
        RexxAccessPolicy chosen = policy;
        if (chosen != null) {
            return chosen;
        }
        Object held = rexx.getBeans().lookup(RexxAccessPolicy.ATTRIBUTE);
        try {
            return held != null ? RexxAccessPolicy.of(held) : rexx.getAccessPolicy();
        } catch (IllegalArgumentException e) {
            throw new BSFException(BSFException.REASON_INVALID_ARGUMENT, e.getMessage(), e);
        }
    }

    /**
     * Registers this engine with {@link BSFManager} for the language "rexx"
     * and the extensions rex and rexx. Safe to call more than once.
     */
    public static void register() {
        BSFManager.registerScriptingEngine(LANGUAGE, RexxEngine.class.getName(),
                EXTENSIONS.toArray(new String[0]));
    }

    @Override
    public void initialize(BSFManager manager, String language, @SuppressWarnings("rawtypes") Vector declaredBeans)
            throws BSFException {
        super.initialize(manager, language, declaredBeans);
        try {
            Java4Rexx.loadLibrary();
        } catch (UnsatisfiedLinkError e) {
            throw RexxErrors.bsfException(BSFException.REASON_OTHER_ERROR, e.getMessage(), e);
        }
        bind(manager, declaredBeans);
    }

    /**
     * Gives the engine its peer, bound to the manager's beans, and declares
     * the beans the manager had before the engine was loaded. Needs no
     * native library.
     */
    void bind(BSFManager manager, Vector<?> declaredBeans) throws BSFException {
        peer = new RexxAndJava(manager);
        peerLoader = manager.getClassLoader();
        if (declaredBeans != null) {
            for (Object bean : declaredBeans) {
                declareBean((BSFDeclaredBean) bean);
            }
        }
    }

    /** @return the peer that receives the {@code BSF} calls of this engine's scripts */
    public RexxAndJava getPeer() {
        return peer;
    }

    @Override
    public Object eval(String source, int lineNo, int columnNo, Object script) throws BSFException {
        String program = text(script, "eval");
        // The run's own scope holds what it makes: eval registers no bean
        // before the run, as apply and call do.
        RexxAndJava rexx = peer();
        return start(new RexxRun(rexx, source, program), rexx, lineNo);
    }

    @Override
    public Object apply(String source, int lineNo, int columnNo, Object funcBody,
                        @SuppressWarnings("rawtypes") Vector paramNames,
                        @SuppressWarnings("rawtypes") Vector arguments) throws BSFException {
        String program = RexxScripts.withParameters(paramNames, text(funcBody, "apply"));
        RexxAndJava rexx = peer();
        return scoped(rexx, () -> start(new RexxRun(rexx, source, program)
                .arguments(RexxScripts.argumentTexts(arguments, rexx.getBeans())), rexx, lineNo));
    }

    @Override
    public Object call(Object object, String name, Object[] args) throws BSFException {
        if (object != null && !(object instanceof String)) {
            throw new BSFException(BSFException.REASON_INVALID_ARGUMENT,
                    "RexxEngine.call: the object must be null or a String of Rexx source, not a "
                            + object.getClass().getName());
        }
        RexxAndJava rexx = peer();
        return scoped(rexx, () -> {
            String[] texts = RexxScripts.argumentTexts(
                    args == null ? null : Arrays.asList(args), rexx.getBeans());
            return start(new RexxRun(rexx, null, RexxScripts.routineInvocation(name, texts, (String) object))
                    .arguments(texts), rexx, 0);
        });
    }

    /**
     * Halts every script that this engine is running, on any thread: HALT is
     * raised in each, which {@code signal on halt} may trap; untrapped, its
     * run ends with a {@link BSFException} saying it was halted.
     */
    public void halt() {
        for (RexxRun run : running) {
            run.halt();
        }
    }

    /**
     * Runs one script of the engine (see {@link RexxThreads}: a thread of
     * its own unless inside another script, interrupting the caller halts
     * it). A failure is a {@link BSFException} with the reason
     * {@link BSFException#REASON_EXECUTION_ERROR}, a message with the Rexx
     * error number, text and line (counted from {@code lineNo}), and as
     * target the exception of the run's last failed {@code BSF} call.
     */
    private Object start(RexxRun run, RexxAndJava rexx, int lineNo) throws BSFException {
        run.accessPolicy(policyFor(rexx));
        run.output(STANDARD_OUT, STANDARD_ERR);
        running.add(run.firstLine(lineNo));
        try {
            RexxThreads.execute(run, null);
            return run.value();
        } catch (RexxRun.Failure e) {
            throw RexxErrors.bsfException(BSFException.REASON_EXECUTION_ERROR, e.getMessage(), e.engineCause());
        } finally {
            running.remove(run);
        }
    }

    /** One script run of the engine. */
    private interface Run {
        Object start() throws BSFException;
    }

    /**
     * Runs {@code run} in a run scope of the peer's beans: what the run
     * gave fresh bean names, the Java arguments of {@code apply} and
     * {@code call} included, leaves the manager's registry when it ends.
     */
    private static Object scoped(RexxAndJava rexx, Run run) throws BSFException {
        BeanRegistry beans = rexx.getBeans();
        int scope = beans.beginRunScope();
        try {
            return run.start();
        } finally {
            beans.endScope(scope);
        }
    }

    /**
     * Makes {@code bean} reachable from Rexx under its name. The manager has
     * put it into its registry already when it calls this; a bean handed
     * over otherwise is registered here.
     */
    @Override
    public void declareBean(BSFDeclaredBean bean) throws BSFException {
        BeanRegistry beans = peer().getBeans();
        if (bean.bean != null && beans.lookup(bean.name) != bean.bean) {
            beans.register(bean.name, bean.bean);
        }
    }

    /** Removes {@code bean} from Rexx's reach if its name still refers to it. */
    @Override
    public void undeclareBean(BSFDeclaredBean bean) throws BSFException {
        BeanRegistry beans = peer().getBeans();
        if (bean.bean != null && beans.lookup(bean.name) == bean.bean) {
            beans.unregister(bean.name);
        }
    }

    @Override
    public void terminate() {
        peer = null;
        super.terminate();
    }

    /**
     * The peer, made anew when the manager's class loader has changed since,
     * so that class names resolve through the loader the manager has now.
     * The new peer refers to the same manager registry of beans.
     */
    private synchronized RexxAndJava peer() throws BSFException {
        RexxAndJava current = peer;
        if (current == null) {
            throw new BSFException(BSFException.REASON_OTHER_ERROR,
                    "the Rexx engine is not initialized or has been terminated");
        }
        BSFManager manager = current.getBeans().getManager();
        if (manager != null && manager.getClassLoader() != peerLoader) {
            peerLoader = manager.getClassLoader();
            peer = current = new RexxAndJava(manager);
        }
        return current;
    }

    /** The scripts' standard streams; they keep no state, so every run shares them. */
    private static final Writer STANDARD_OUT = new StandardStreamWriter(() -> System.out);
    private static final Writer STANDARD_ERR = new StandardStreamWriter(() -> System.err);

    /**
     * Writes to the stream that {@code stream} gives at each write, so that
     * a host's {@code System.setOut} during a run takes effect at once. A
     * line is flushed at its end, so that it keeps its place among what Java
     * code called by the script prints to the same stream.
     */
    private static final class StandardStreamWriter extends Writer {
        private final Supplier<PrintStream> stream;

        StandardStreamWriter(Supplier<PrintStream> stream) {
            this.stream = stream;
        }

        @Override
        public void write(char[] text, int offset, int length) {
            write(new String(text, offset, length));
        }

        @Override
        public void write(String text) {
            PrintStream target = stream.get();
            target.print(text);
            if (text.endsWith("\n")) {
                target.flush();
            }
        }

        @Override
        public void flush() {
            stream.get().flush();
        }

        @Override
        public void close() {
            flush();
        }
    }

    private static String text(Object script, String operation) throws BSFException {
        if (script == null) {
            throw new BSFException(BSFException.REASON_INVALID_ARGUMENT,
                    "RexxEngine." + operation + ": the script is null");
        }
        return script.toString();
    }
}
