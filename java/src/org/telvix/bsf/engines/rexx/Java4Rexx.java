package org.telvix.bsf.engines.rexx;

import java.io.File;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.net.URISyntaxException;
import java.security.CodeSource;

/**
 * Connects this copy of the Java side to the native Kelvane library in the
 * process and to this VM.
 *
 * <ul>
 * <li>When a Rexx program creates the Java VM, the library calls
 *     {@link #createInterface4Rexx} on the Rexx program's thread.</li>
 * <li>When Java comes first, a program calls {@link #loadLibrary} once and
 *     then runs scripts through any {@link RexxAndJava}.</li>
 * </ul>
 *
 * <p>Any number of class loaders may each load kelvane.jar; the process
 * keeps one library. The VM lets one class loader load the library file, so
 * only the first does; the library then defines the class
 * {@value #BINDING_CLASS} in the VM's boot loader, and every loader, the
 * first included, binds the native methods of its own classes through it.
 * When a Rexx program created the VM, the library is in the process already
 * and has defined that class before Java runs, so Java loads nothing.
 */
public final class Java4Rexx {

    /**
     * The library's name for {@link System#loadLibrary}: Kelvane.dll on
     * Windows, libKelvane_OREXX.so elsewhere.
     */
    public static final String LIBRARY_NAME = libraryName(System.getProperty("os.name", ""));

    /** The class through which a class loader binds its native methods, see above. */
    static final String BINDING_CLASS = "org.telvix.bsf.engines.rexx.binding.NativeBinding";

    private static boolean bound;
    private static boolean vmRegistered;

    /**
     * The peer of the thread that created the VM from Rexx. The native side
     * holds only a global reference that it drops at teardown; this field
     * keeps the peer reachable for the VM's whole life in any case.
     */
    private static RexxAndJava rexxCreatedPeer;

    private Java4Rexx() {
    }

    /**
     * Called by the native library on the thread of the Rexx program that has
     * just created this VM: binds the native methods of this loader's classes
     * and makes a new {@link RexxAndJava} that thread's peer.
     *
     * @throws UnsatisfiedLinkError if the native methods cannot be bound
     */
    public static synchronized void createInterface4Rexx() {
        bindNativeMethods(null);
        RexxAndJava peer = new RexxAndJava();
        peer.jniRegisterBSF();
        rexxCreatedPeer = peer;
        vmRegistered = true;
    }

    /**
     * Makes the native methods of {@link RexxAndJava} and {@link RexxRun} of
     * this class loader usable: binds them to the library in the process,
     * loading the library first when no class loader and no Rexx program has
     * put it there, and the first time tells it about this VM and registers
     * the Rexx functions for the calling thread. Calling it again does
     * nothing.
     *
     * <p>The library is looked for on {@code java.library.path}, then in the
     * library folder of the installation that this kelvane.jar belongs to.
     *
     * @throws UnsatisfiedLinkError if the library cannot be loaded; its
     *         message names the library, the {@code java.library.path} that
     *         was searched and the other places that were tried
     */
    public static synchronized void loadLibrary() {
        bindNativeMethods(null);
        if (!vmRegistered) {
            new RexxAndJava().jniRegisterBSF();
            vmRegistered = true;
        }
    }

    /**
     * As {@link #loadLibrary()}, with the library taken from the file
     * {@code path} when it is not in the process yet.
     *
     * @throws UnsatisfiedLinkError if the file cannot be loaded
     */
    public static synchronized void loadLibrary(String path) {
        bindNativeMethods(path);
        loadLibrary();
    }

    /**
     * @return the peer made by {@link #createInterface4Rexx}, or null when
     *         no Rexx program created this VM
     */
    public static synchronized RexxAndJava rexxCreatedPeer() {
        return rexxCreatedPeer;
    }

    /** The library's name on the operating system that Java calls {@code osName}. */
    static String libraryName(String osName) {
        return osName.startsWith("Windows") ? "Kelvane" : "Kelvane_OREXX";
    }

    /**
     * Binds this loader's native methods through the library in the process;
     * when there is none, loads it from {@code path} (null: by the search of
     * {@link #loadLibrary()}) and binds them then.
     */
    private static void bindNativeMethods(String path) {
        if (bound) {
            return;
        }
        if (!bindThroughLoadedLibrary()) {
            try {
                if (path != null) {
                    System.load(path);
                } else {
                    loadFromSearch();
                }
            } catch (UnsatisfiedLinkError e) {
                // Another loader has the file: its load defined the binding
                // class before the VM let anyone else see the library.
                if (!String.valueOf(e.getMessage()).contains("another classloader")) {
                    throw e;
                }
            }
            if (!bindThroughLoadedLibrary()) {
                throw new UnsatisfiedLinkError("the Kelvane library is loaded but has not defined "
                        + BINDING_CLASS + " in the boot loader, so the native methods of "
                        + RexxAndJava.class.getName() + " cannot be bound");
            }
        }
        bound = true;
    }

    /**
     * Binds through the library's binding class, when the library in the
     * process has defined it.
     *
     * @return false when there is no binding class yet
     * @throws UnsatisfiedLinkError if the binding fails (classes whose native
     *         methods do not match the library's)
     */
    private static boolean bindThroughLoadedLibrary() {
        Method bind;
        try {
            bind = Class.forName(BINDING_CLASS, false, null).getMethod("bind", Class.class);
        } catch (ClassNotFoundException | NoSuchMethodException e) {
            return false;
        }
        try {
            bind.invoke(null, Java4Rexx.class);
        } catch (InvocationTargetException e) {
            if (e.getCause() instanceof Error) {
                throw (Error) e.getCause();
            }
            throw new IllegalStateException("binding the native methods failed", e.getCause());
        } catch (IllegalAccessException e) {
            throw new IllegalStateException("the binding class is not public", e);
        }
        return true;
    }

    /**
     * Loads the library from {@code java.library.path}, else from the
     * installation's library folder.
     */
    private static void loadFromSearch() {
        UnsatisfiedLinkError notOnPath;
        try {
            System.loadLibrary(LIBRARY_NAME);
            return;
        } catch (UnsatisfiedLinkError e) {
            if (String.valueOf(e.getMessage()).contains("another classloader")) {
                throw e;
            }
            notOnPath = e;
        }
        File installed = installedLibrary();
        if (installed != null && installed.isFile()) {
            System.load(installed.getAbsolutePath());
            return;
        }
        UnsatisfiedLinkError loud = new UnsatisfiedLinkError("cannot load the Kelvane library '"
                + System.mapLibraryName(LIBRARY_NAME) + "' from java.library.path="
                + System.getProperty("java.library.path") + " (" + notOnPath.getMessage() + ")"
                + (installed != null ? ", nor from the installation's " + installed + " (no such file)" : ""));
        loud.initCause(notOnPath);
        throw loud;
    }

    /**
     * The library where the installation that this kelvane.jar belongs to
     * keeps it: the library folder, reached from the jar's folder as the
     * build laid them out; null when the jar is unknown, or the build named
     * no installation or one of another system (the Windows zip, which keeps
     * the DLL beside this very jar, has a layout of its own).
     */
    private static File installedLibrary() {
        File jarFolder = jarFolder();
        if (jarFolder == null || KelvaneInstallation.LIBRARY_FOLDER_FROM_JAR.isEmpty()
                || !KelvaneInstallation.LIBRARY_FILE.equals(System.mapLibraryName(LIBRARY_NAME))) {
            return null;
        }
        return jarFolder.toPath().resolve(KelvaneInstallation.LIBRARY_FOLDER_FROM_JAR)
                .resolve(KelvaneInstallation.LIBRARY_FILE).normalize().toFile();
    }

    /** @return the library's file beside kelvane.jar, whether it is there or not; null when the jar is unknown */
    static File besideJar() {
        File jarFolder = jarFolder();
        return jarFolder == null ? null : new File(jarFolder, System.mapLibraryName(LIBRARY_NAME));
    }

    private static File jarFolder() {
        CodeSource code = Java4Rexx.class.getProtectionDomain().getCodeSource();
        if (code == null || code.getLocation() == null) {
            return null;
        }
        try {
            return new File(code.getLocation().toURI()).getAbsoluteFile().getParentFile();
        } catch (URISyntaxException | IllegalArgumentException e) {
            return null;
        }
    }
}
