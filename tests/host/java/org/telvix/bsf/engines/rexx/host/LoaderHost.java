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
import java.util.concurrent.ExecutionException;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.TimeUnit;

/**
 * A Java program that loads the library through a class loader of its own
 * and runs a script, lets the loader be collected (whereupon the VM unloads
 * the library), and then does the same through a second loader, on the same
 * thread; then that thread ends and the VM exits. Another part of the
 * program keeps the interpreter's library loaded, so that what the
 * interpreter holds for the thread from the first load (its registrations
 * of our functions, for one) outlives an unload of ours. The library must
 * stay in place for all of that.
 *
 * <p>The arguments are the class path of the peer classes, which the
 * program's own class path must not hold, the interpreter's library, the
 * file name of ours, and another library to load in its place.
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

    private LoaderHost() {
    }

    public static void main(String[] args) throws Exception {
        URL[] jars = classPath(args[0]);
        System.load(args[1]);
        ExecutorService rexxThread = Executors.newSingleThreadExecutor();
        try {
            loadTwice(jars, args, rexxThread);
        } finally {
            rexxThread.shutdown();
        }
        rexxThread.awaitTermination(1, TimeUnit.MINUTES);
        System.out.println("exiting");
    }

    private static void loadTwice(URL[] jars, String[] args, ExecutorService rexxThread) throws Exception {
        WeakReference<ClassLoader> first = rexxThread.submit(() -> runInThrowAwayLoader(jars, "first loader")).get();
        for (int i = 0; i < ATTEMPTS && first.get() != null; i++) {
            System.gc();
            Thread.sleep(50);
        }
        if (first.get() != null) {
            throw new IllegalStateException("the first loader was never collected");
        }
        // The VM unloads the library behind the collected loader on a
        // cleaner thread; until then another loader may not load it. Should
        // the unload unmap it, another library takes its place, so that the
        // next load cannot land where the interpreter expects the first.
        boolean filled = false;
        for (int i = 0;; i++) {
            if (!filled && !mapped(args[2])) {
                System.load(args[3]);
                filled = true;
            }
            try {
                rexxThread.submit(() -> runInThrowAwayLoader(jars, "second loader")).get();
                break;
            } catch (ExecutionException e) {
                if (i == ATTEMPTS || !(e.getCause() instanceof UnsatisfiedLinkError)
                        || !String.valueOf(e.getCause().getMessage()).contains("another classloader")) {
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

    /** Loads the library through a new loader and runs the script there. */
    private static WeakReference<ClassLoader> runInThrowAwayLoader(URL[] jars, String label) throws Exception {
        URLClassLoader loader = new URLClassLoader(jars, ClassLoader.getPlatformClassLoader());
        try {
            loader.loadClass("org.telvix.bsf.engines.rexx.Java4Rexx").getMethod("loadLibrary").invoke(null);
            Class<?> peerClass = loader.loadClass("org.telvix.bsf.engines.rexx.RexxAndJava");
            Object peer = peerClass.getConstructor().newInstance();
            Object result = peerClass.getMethod("jniRexxStart", String.class, String.class, String[].class)
                    .invoke(peer, "loader.rex", SCRIPT, null);
            // A run whose SAY reaches Java through the callbacks that the
            // library looked up when this loader loaded it.
            Class<?> runClass = loader.loadClass("org.telvix.bsf.engines.rexx.RexxRun");
            Object run = runClass.getConstructor(peerClass, String.class, String.class)
                    .newInstance(peer, "say.rex", "say 'said'");
            StringWriter said = new StringWriter();
            runClass.getMethod("console", Writer.class, Writer.class, Reader.class)
                    .invoke(run, said, new StringWriter(), new StringReader(""));
            runClass.getMethod("run").invoke(run);
            System.out.println(label + ": " + result + " " + said.toString().trim());
        } catch (InvocationTargetException e) {
            if (e.getCause() instanceof Error) {
                throw (Error) e.getCause();
            }
            throw e;
        } finally {
            loader.close();
        }
        return new WeakReference<>(loader);
    }
}
