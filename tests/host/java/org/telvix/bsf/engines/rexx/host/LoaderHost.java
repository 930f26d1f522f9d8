package org.telvix.bsf.engines.rexx.host;

import java.io.File;
import java.io.IOException;
import java.io.Reader;
import java.io.StringReader;
import java.io.StringWriter;
import java.io.Writer;
import java.lang.ref.WeakReference;
import java.lang.reflect.InvocationTargetException;
import java.net.URL;
import java.net.URLClassLoader;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.concurrent.BrokenBarrierException;
import java.util.concurrent.CyclicBarrier;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.TimeoutException;

/**
 * A Java program with several copies of the Java side in one VM, each in a
 * class loader of its own, as an Ant build with two script tasks has them.
 * The first loader's copy loads the library; the second binds to it. Both
 * run scripts at the same moment, on two threads, each reaching its own
 * classes' callbacks (SAY through RexxRun). Then the program drops the
 * first loader, which is collected, whereupon the VM unloads the library
 * behind it; the second copy keeps working, and a third loader, made after
 * that, binds and works too. Another part of the program keeps the
 * interpreter's library loaded, so that what the interpreter holds for a
 * thread (its registrations of our functions, for one) outlives an unload
 * of ours. The library must stay in place for all of that.
 *
 * <p>The arguments are the class path of the Java side, which the loaders
 * load apart from the program's own, the interpreter's library, the path of
 * ours, and another library to load in its place.
 */
public final class LoaderHost {

    /**
     * Calls through BSF into the peer of the loader at hand, one of them on
     * a JDK class, whose members the peer then caches: that cache must not
     * keep the loader alive either.
     */
    private static final String SCRIPT = "return 42 + BSF('invokeStatic', 'java.lang.Integer', 'parseInt', 0)"
            + " + BSF('unregisterBean', 'kelvane.none')";
    private static final int ATTEMPTS = 200;

    /** Where the scripts of two loaders meet, each inside a run of its own. */
    private static final CyclicBarrier MEETING = new CyclicBarrier(2);

    private LoaderHost() {
    }

    public static void main(String[] args) throws Exception {
        URL[] jars = classPath(args[0]);
        System.load(args[1]);
        ExecutorService[] rexxThreads = {Executors.newSingleThreadExecutor(), Executors.newSingleThreadExecutor()};
        try {
            run(jars, args[2], args[3], rexxThreads);
        } finally {
            for (ExecutorService thread : rexxThreads) {
                thread.shutdown();
            }
        }
        for (ExecutorService thread : rexxThreads) {
            thread.awaitTermination(1, TimeUnit.MINUTES);
        }
        System.out.println("exiting");
    }

    /** Called through BSF by both scripts: returns once the other is here too. */
    public static String meet(String who) throws InterruptedException, BrokenBarrierException, TimeoutException {
        MEETING.await(1, TimeUnit.MINUTES);
        return who + " met";
    }

    private static void run(URL[] jars, String library, String filler, ExecutorService[] rexxThreads)
            throws Exception {
        Side first = on(rexxThreads[0], () -> new Side(jars, "first loader"));
        Side second = on(rexxThreads[1], () -> new Side(jars, "second loader"));
        if (first.peerClass == second.peerClass) {
            throw new IllegalStateException("the loaders share their RexxAndJava class");
        }
        // Both at once, each in a run of its own loader's classes.
        Future<String> firstMeets = rexxThreads[0].submit(() -> first.say("meet"));
        Future<String> secondMeets = rexxThreads[1].submit(() -> second.say("meet"));
        System.out.println(firstMeets.get() + "; " + secondMeets.get());

        WeakReference<ClassLoader> dropped = first.drop();
        for (int i = 0; i < ATTEMPTS && dropped.get() != null; i++) {
            System.gc();
            Thread.sleep(50);
        }
        if (dropped.get() != null) {
            throw new IllegalStateException("the first loader was never collected");
        }
        System.out.println(on(rexxThreads[1], second::work));

        awaitUnload(library, filler);
        System.out.println(on(rexxThreads[1], second::work));
        System.out.println(on(rexxThreads[0], () -> new Side(jars, "third loader").work()));
    }

    /**
     * Waits until the VM has unloaded the library behind the collected
     * loader, which it does on a cleaner thread: until then no other loader
     * may load the file, and then this program's own loader can. Should the
     * unload unmap it, another library takes its place first, so that code
     * still bound to it cannot run on by chance.
     */
    private static void awaitUnload(String library, String filler) throws Exception {
        boolean filled = false;
        for (int i = 0;; i++) {
            if (!filled && !mapped(new File(library).getName())) {
                System.load(filler);
                filled = true;
            }
            try {
                System.load(library);
                return;
            } catch (UnsatisfiedLinkError e) {
                if (i == ATTEMPTS || !String.valueOf(e.getMessage()).contains("another classloader")) {
                    throw e;
                }
                System.gc();
                Thread.sleep(50);
            }
        }
    }

    /** Whether a file of this name is mapped into the process. */
    private static boolean mapped(String fileName) throws IOException {
        return Files.readAllLines(Path.of("/proc/self/maps")).stream().anyMatch(line -> line.endsWith("/" + fileName));
    }

    private static URL[] classPath(String path) throws Exception {
        String[] parts = path.split(File.pathSeparator);
        URL[] urls = new URL[parts.length];
        for (int i = 0; i < parts.length; i++) {
            urls[i] = new File(parts[i]).toURI().toURL();
        }
        return urls;
    }

    private interface Step<T> {
        T run() throws Exception;
    }

    /** Runs `step` on `thread`, with the cause of its failure thrown as it is. */
    private static <T> T on(ExecutorService thread, Step<T> step) throws Exception {
        try {
            return thread.submit(step::run).get();
        } catch (java.util.concurrent.ExecutionException e) {
            if (e.getCause() instanceof InvocationTargetException) {
                throw unwrap((InvocationTargetException) e.getCause());
            }
            throw e;
        }
    }

    private static Exception unwrap(InvocationTargetException e) {
        if (e.getCause() instanceof Error) {
            throw (Error) e.getCause();
        }
        return e.getCause() instanceof Exception ? (Exception) e.getCause() : e;
    }

    /** One copy of the Java side, in a class loader of its own, used by reflection. */
    private static final class Side {
        private final String label;
        private URLClassLoader loader;
        private Class<?> peerClass;
        private Object peer;

        Side(URL[] jars, String label) throws Exception {
            this.label = label;
            loader = new URLClassLoader(jars, ClassLoader.getPlatformClassLoader());
            loader.loadClass("org.telvix.bsf.engines.rexx.Java4Rexx").getMethod("loadLibrary").invoke(null);
            peerClass = loader.loadClass("org.telvix.bsf.engines.rexx.RexxAndJava");
            peer = peerClass.getConstructor().newInstance();
        }

        /** A plain run, and a run whose SAY reaches Java through this loader's callbacks. */
        String work() throws Exception {
            Object result = peerClass.getMethod("jniRexxStart", String.class, String.class, String[].class)
                    .invoke(peer, "loader.rex", SCRIPT, null);
            return label + ": " + result + " " + say("said");
        }

        /**
         * Runs a script that says `what`, or with "meet", what
         * {@link LoaderHost#meet} answers (BSF finds this program's class
         * through the thread's context loader).
         */
        String say(String what) throws Exception {
            String source = what.equals("meet")
                    ? "say BSF('invokeStatic', '" + LoaderHost.class.getName() + "', 'meet', '" + label + "')"
                    : "say '" + what + "'";
            Thread.currentThread().setContextClassLoader(LoaderHost.class.getClassLoader());
            Class<?> runClass = loader.loadClass("org.telvix.bsf.engines.rexx.RexxRun");
            Object run = runClass.getConstructor(peerClass, String.class, String.class)
                    .newInstance(peer, "say.rex", source);
            StringWriter said = new StringWriter();
            runClass.getMethod("console", Writer.class, Writer.class, Reader.class)
                    .invoke(run, said, new StringWriter(), new StringReader(""));
            runClass.getMethod("run").invoke(run);
            return said.toString().trim();
        }

        /** Lets go of everything of this loader; the reference tells when it is collected. */
        WeakReference<ClassLoader> drop() throws IOException {
            WeakReference<ClassLoader> reference = new WeakReference<>(loader);
            loader.close();
            loader = null;
            peerClass = null;
            peer = null;
            return reference;
        }
    }
}
