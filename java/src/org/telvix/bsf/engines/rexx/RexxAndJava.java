package org.telvix.bsf.engines.rexx;

import java.nio.ByteBuffer;

import org.apache.bsf.BSFException;
import org.apache.bsf.BSFManager;

/**
 * The Java peer of the native Kelvane library: the object whose
 * {@link #javaCallBSF} receives the {@code BSF} calls of Rexx programs, and
 * through whose native methods Java runs Rexx scripts.
 *
 * <p>Each peer is bound to a bean source, a {@link BeanRegistry} that is
 * either its own or that of a {@link BSFManager}; the bean names in the
 * Rexx programs' calls refer to it. Constructing a peer does not touch the
 * native library: the native methods work once {@link Java4Rexx#loadLibrary}
 * has run (or, when a Rexx program created the Java VM,
 * {@link Java4Rexx#createInterface4Rexx}), while {@link #javaCallBSF} is
 * plain Java and works in any case.
 *
 * <p>Each peer has a {@link RexxAccessPolicy}: what its scripts' calls may
 * reach, whether they run in the restricted interpreter, and their
 * budgets. Unless given one, a peer takes the policy that the system
 * property {@value RexxAccessPolicy#PROPERTY} names when it is made, by
 * default {@link RexxAccessPolicy#full()}.
 *
 * <p>Running a script from Java:
 * <pre>{@code
 * Java4Rexx.loadLibrary();
 * RexxAndJava rexx = new RexxAndJava();
 * String sum = rexx.jniRexxStart("sum.rex", "parse arg a, b; return a + b",
 *                                new String[] {"1", "2"});   // "3"
 * }</pre>
 */
public class RexxAndJava {

    /**
     * The most arguments that {@link #callBSF} and the {@link BsfCallFrame}
     * methods take one by one; the native library reads it from the header
     * that javac -h makes of this class.
     */
    static final int SHORT_CALL_ARGUMENTS = 6;

    private final BeanRegistry beans;
    private final ClassLoader classLoader;
    private final RexxAccessPolicy policy;
    /**
     * Whether the routines of proxies run as the scripts that made them do:
     * a policy that restricts or budgets its scripts does so for them too.
     */
    private final boolean proxiesAsRuns;
    /**
     * Whether this peer's {@code javaCallBSF} is this class's own, so that
     * a call frame may carry its calls out as {@link #callFromFrame} does.
     */
    private final boolean ownCall;
    /**
     * The command set, made by the first {@code BSF} call: a script that
     * calls no Java does not wait for its classes. Made under
     * {@link #commandsLock}, so that all threads share one.
     */
    private volatile BsfCommands commands;
    private final Object commandsLock = new Object();
    /** The peer of another policy that {@link #withAccessPolicy} made last. */
    private volatile RexxAndJava sibling;

    /** Creates a peer with a stand-alone bean registry of its own. */
    public RexxAndJava() {
        this(new BeanRegistry(), null);
    }

    /**
     * Creates a peer whose bean names refer to the object registry of
     * {@code manager}.
     */
    public RexxAndJava(BSFManager manager) {
        this(new BeanRegistry(manager), manager.getClassLoader());
    }

    /**
     * @param beans the registry that bean names refer to
     * @param classLoader the loader for the class names of {@code BSF}
     *        calls; null means the calling thread's context class loader
     */
    public RexxAndJava(BeanRegistry beans, ClassLoader classLoader) {
        this(beans, classLoader, RexxAccessPolicy.fromSystemProperty());
    }

    /**
     * @param beans the registry that bean names refer to
     * @param classLoader as above
     * @param policy what this peer's scripts may do
     */
    public RexxAndJava(BeanRegistry beans, ClassLoader classLoader, RexxAccessPolicy policy) {
        this.beans = beans;
        this.classLoader = classLoader;
        this.policy = policy;
        this.proxiesAsRuns = policy.restrictsInterpreter() || policy.hasBudget();
        this.ownCall = getClass() == RexxAndJava.class || keepsOwnCall(getClass());
    }

    private BsfCommands commands() {
        BsfCommands made = commands;
        if (made == null) {
            synchronized (commandsLock) {
                made = commands;
                if (made == null) {
                    made = new BsfCommands(beans, classLoader, new ProxyRoutines(), policy);
                    commands = made;
                }
            }
        }
        return made;
    }

    /**
     * Runs the routines of proxies: as {@link RexxRun}s under the policy
     * ({@link #proxiesAsRuns}), or else by {@link #jniRexxStart}. A class of
     * its own rather than a method reference, whose bootstrap the first
     * {@code createProxy} would wait for.
     */
    private final class ProxyRoutines implements RexxRoutine.Runner {
        @Override
        public String run(String fileName, String source, String[] args) throws BSFException {
            return proxiesAsRuns ? runRoutine(fileName, source, args) : jniRexxStart(fileName, source, args);
        }
    }

    /** @return the registry that the bean names of this peer refer to */
    public BeanRegistry getBeans() {
        return beans;
    }

    /** @return what this peer's scripts may do */
    public RexxAccessPolicy getAccessPolicy() {
        return policy;
    }

    /**
     * @return a peer with the same beans and class loader as this one and
     *         the policy given; this peer itself when it has that policy
     */
    public RexxAndJava withAccessPolicy(RexxAccessPolicy policy) {
        if (policy == getAccessPolicy()) {
            return this;
        }
        RexxAndJava other = sibling;
        if (other == null || other.getAccessPolicy() != policy) {
            other = new RexxAndJava(getBeans(), classLoader, policy);
            sibling = other;
        }
        return other;
    }

    /** A proxy's routine as a run of this peer, restricted and budgeted as its policy says. */
    private String runRoutine(String fileName, String source, String[] args) throws BSFException {
        try {
            return new RexxRun(this, fileName, source).arguments(args).run();
        } catch (RexxRun.Failure e) {
            throw new BSFException(BSFException.REASON_EXECUTION_ERROR, e.getMessage(), e);
        }
    }

    /**
     * Carries out one {@code BSF} call of a Rexx program; the native library
     * calls it with the call's arguments. The command set is described in
     * {@link BsfCommands}.
     *
     * @param args the command name, then its arguments; null elements for
     *        omitted Rexx arguments
     * @return the result text, or null for no value
     * @throws BSFException when the command fails; its {@code toString()}
     *         reaches the Rexx program in {@code BSF_ERROR_MESSAGE}
     */
    public String javaCallBSF(String[] args) throws BSFException {
        return call(args, null);
    }

    /**
     * {@link #javaCallBSF} as a call frame makes it: for a peer that keeps
     * this class's own, the same call, in which a {@code getFieldValue}
     * may leave a field site in {@code frame}; otherwise the peer's
     * {@code javaCallBSF}.
     */
    final String callFromFrame(String[] args, BsfCallFrame frame) throws BSFException {
        return ownCall ? call(args, frame) : javaCallBSF(args);
    }

    /** @return whether {@code type}, a subclass, keeps this class's {@code javaCallBSF} */
    private static boolean keepsOwnCall(Class<?> type) {
        try {
            return type.getMethod("javaCallBSF", String[].class).getDeclaringClass() == RexxAndJava.class;
        } catch (NoSuchMethodException | SecurityException e) {
            return false;
        }
    }

    private String call(String[] args, BsfCallFrame frame) throws BSFException {
        try {
            if (policy.getJavaCallLimit() > 0) {
                RexxRun.countJavaCall();
            }
            return commands().execute(args, frame);
        } catch (BSFException e) {
            // A failing script run takes it as the cause of its failure.
            RexxRun.noteFailedCall(e);
            throw e;
        }
    }

    /**
     * The native library's way into {@link #javaCallBSF} for a call of up to
     * {@link #SHORT_CALL_ARGUMENTS} arguments: it passes the strings one by
     * one and the array is made here, which costs one JNI call where making
     * it natively costs two and one per element. The peer gets the same
     * array either way.
     *
     * @param peer the peer whose {@code javaCallBSF} runs
     * @param count how many of {@code a0} to {@code a5} are arguments
     * @return what {@code javaCallBSF} returns
     * @throws BSFException what {@code javaCallBSF} throws
     */
    static String callBSF(RexxAndJava peer, int count, String a0, String a1, String a2,
                          String a3, String a4, String a5) throws BSFException {
        String[] args = new String[count];
        if (count > 0) {
            args[0] = a0;
        }
        if (count > 1) {
            args[1] = a1;
        }
        if (count > 2) {
            args[2] = a2;
        }
        if (count > 3) {
            args[3] = a3;
        }
        if (count > 4) {
            args[4] = a4;
        }
        if (count > 5) {
            args[5] = a5;
        }
        return peer.javaCallBSF(args);
    }

    /**
     * The native library's faster way into {@link #javaCallBSF} for one
     * thread context's calls of up to {@link #SHORT_CALL_ARGUMENTS}
     * arguments, made once per context: see {@link BsfCallFrame}.
     *
     * @param bytes the context's buffer for short results (a direct one,
     *        over native memory)
     * @return the frame, on whose {@code callN} methods the library calls
     */
    static Object callFrame(ByteBuffer bytes) {
        return new BsfCallFrame(bytes);
    }

    /**
     * Describes the exception of a failed {@code BSF} call, for the native
     * library while {@code BsfShowErrorMessage} is 1: its stack trace goes to
     * the error writer of the calling thread's script run, or to
     * {@code System.err} as it is now.
     */
    static void describeFailure(Throwable failure) {
        RexxRun.describeFailedCall(failure);
    }

    /**
     * Tells the native library about this Java VM and registers the Rexx
     * functions for the calling thread's interpreter. When a Rexx program
     * created the VM, this peer becomes the calling thread's peer.
     *
     * @return 1
     */
    public native int jniRegisterBSF();

    /**
     * Tells the native library about this Java VM as if a Rexx program had
     * created it; nothing else.
     *
     * @return 1
     */
    public native int jniInitialize4Rexx();

    /**
     * Waits until the Rexx interpreter reports that all Rexx activity of the
     * process has ended.
     *
     * @return 1
     */
    public native int jniRexxWaitForTermination();

    /** @return nonzero once all Rexx activity of the process has ended */
    public native int jniRexxDidRexxTerminate();

    /**
     * Runs a Rexx script on the calling thread, with this peer receiving the
     * script's {@code BSF} calls. A script started while another runs on the
     * same thread (from within one of its {@code BSF} calls) is a nested run.
     *
     * @param fileName the name the interpreter knows the script by, as seen
     *        by {@code parse source}; null for a default name
     * @param script the Rexx source text
     * @param args the script's arguments; the array and any element may be
     *        null, a null element being an omitted argument
     * @return the script's result, "" for an empty one, null if it returned
     *         none
     * @throws BSFException when the script fails, with the interpreter's
     *         last trace lines in the message, or when the nesting is refused
     */
    public native String jniRexxStart(String fileName, String script, String[] args)
            throws BSFException;
}
