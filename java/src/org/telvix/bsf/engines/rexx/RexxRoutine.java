package org.telvix.bsf.engines.rexx;

import java.io.IOException;
import java.lang.reflect.InvocationHandler;
import java.lang.reflect.Method;
import java.lang.reflect.Proxy;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;

import org.apache.bsf.BSFException;

/**
 * A Rexx routine behind Java interfaces: the handler of the proxy objects
 * that the {@code createProxy} command makes, so that a Rexx program can
 * hand Java a {@code Comparator}, a {@code Runnable} or a listener.
 *
 * <p>Each call of an abstract interface method runs the routine as a
 * script on the calling thread, through the peer's {@code jniRexxStart}.
 * The script's arguments are the method's name and then its arguments, by
 * the result rules of {@link ResultFormatter} (objects as bean names); what
 * the script returns converts to the method's return type by the rules of
 * {@link ArgumentConverter}. The call is a run scope of the bean registry:
 * the beans given fresh names during it are released when it returns.
 * Default methods run their Java body; {@code equals}, {@code hashCode} and
 * {@code toString} are those of the proxy's identity.
 *
 * <p>On a thread that is inside a {@code BSF} call, the routine is a nested
 * run, which is refused while other Rexx threads are attached through that
 * thread's context; the method then throws. On a thread that is nearly out
 * of stack the call, run scope and all, runs on a thread with a large stack
 * while the caller waits (see {@link RexxThreads}), as the first run there.
 */
public final class RexxRoutine implements InvocationHandler {

    /** What runs a Rexx script: a peer's {@code jniRexxStart}. */
    @FunctionalInterface
    public interface Runner {
        /**
         * @param fileName the script's name, null for a default one
         * @param source the Rexx source
         * @param args the script's arguments, null elements omitted
         * @return what the script returned, or null for nothing
         */
        String run(String fileName, String source, String[] args) throws BSFException;
    }

    /**
     * What runs a Rexx script and hands back its result as an object: the
     * bean that a returned bean name named, or the text (see
     * {@link RexxRun#value}). The javax.script engine's proxies run their
     * scripts so, on threads whose beans are gone when the result arrives.
     */
    @FunctionalInterface
    interface ValueRunner {
        Object run(String fileName, String source, String[] args) throws BSFException;
    }

    private final String fileName;
    private final String source;
    private final ValueRunner runner;
    private final ArgumentConverter converter;

    private RexxRoutine(String fileName, String source, ValueRunner runner, ArgumentConverter converter) {
        this.fileName = fileName;
        this.source = source;
        this.runner = runner;
        this.converter = converter;
    }

    /**
     * @param how "source" when {@code routine} is the Rexx source, "file"
     *        when it names a file that holds it (in UTF-8), read now
     */
    static RexxRoutine of(String how, String routine, Runner runner, ArgumentConverter converter)
            throws BSFException {
        if (how.equalsIgnoreCase("source")) {
            return new RexxRoutine(null, routine, runner::run, converter);
        }
        if (!how.equalsIgnoreCase("file")) {
            throw new BSFException(BSFException.REASON_INVALID_ARGUMENT,
                    "the routine is given as 'source' or 'file', not '" + how + "'");
        }
        try {
            return new RexxRoutine(routine, new String(Files.readAllBytes(Path.of(routine)),
                    StandardCharsets.UTF_8), runner::run, converter);
        } catch (IOException | RuntimeException e) {
            throw new BSFException(BSFException.REASON_IO_ERROR,
                    "cannot read the routine's file " + routine + ": " + e);
        }
    }

    /** A routine of Rexx source run by {@code runner}, whose results may be objects. */
    static RexxRoutine ofValues(String source, ValueRunner runner, ArgumentConverter converter) {
        return new RexxRoutine(null, source, runner, converter);
    }

    /** @return a proxy implementing {@code interfaces} whose methods run this routine */
    Object proxy(ClassLoader loader, Class<?>[] interfaces) {
        return Proxy.newProxyInstance(loader, interfaces, this);
    }

    @Override
    public Object invoke(Object proxy, Method method, Object[] args) throws Throwable {
        if (method.getDeclaringClass() == Object.class) {
            switch (method.getName()) {
                case "equals":
                    return proxy == args[0];
                case "hashCode":
                    return System.identityHashCode(proxy);
                default:
                    return "Rexx routine for " + Arrays.toString(proxy.getClass().getInterfaces())
                            + "@" + Integer.toHexString(System.identityHashCode(proxy));
            }
        }
        if (method.isDefault()) {
            return InvocationHandler.invokeDefault(proxy, method, args);
        }
        if (RexxThreads.stackIsLow()) {
            // The whole call moves, so that its run scope and the names of
            // its arguments belong to the thread that runs the routine.
            return RexxThreads.onLargeStack(() -> runRoutine(method, args));
        }
        return runRoutine(method, args);
    }

    /** One call of the routine on the calling thread, in a run scope of its own. */
    private Object runRoutine(Method method, Object[] args) throws BSFException {
        BeanRegistry beans = converter.beans();
        int scope = beans.beginRunScope();
        try {
            int n = args == null ? 0 : args.length;
            String[] texts = new String[n + 1];
            texts[0] = method.getName();
            for (int i = 0; i < n; i++) {
                texts[i + 1] = ResultFormatter.format(args[i], beans);
            }
            return result(method, runner.run(fileName, source, texts));
        } catch (BSFException e) {
            // Regina keeps the failure for the thread's later errors.
            RexxThreads.noteStale();
            for (Class<?> declared : method.getExceptionTypes()) {
                if (declared.isInstance(e)) {
                    throw e;
                }
            }
            throw new IllegalStateException("the Rexx routine for " + method.getName() + " failed: "
                    + e.getMessage(), e);
        } finally {
            beans.endScope(scope);
        }
    }

    private Object result(Method method, Object value) {
        Class<?> type = method.getReturnType();
        if (type == void.class) {
            return null;
        }
        if (value != null && !(value instanceof String)) {
            if (ArgumentConverter.boxed(type).isInstance(value)) {
                return value;
            }
            throw new IllegalStateException("the Rexx routine for " + method.getName() + " returned a "
                    + value.getClass().getName() + ", which is no " + type.getTypeName());
        }
        String text = (String) value;
        ArgumentConverter.Conversion conversion = converter.convert(text, type);
        if (!conversion.succeeded()) {
            throw new IllegalStateException("the Rexx routine for " + method.getName() + " returned "
                    + (text == null ? "no value" : "\"" + text + "\"") + ", which is no "
                    + type.getTypeName() + ": " + conversion.failure());
        }
        return conversion.value();
    }
}
