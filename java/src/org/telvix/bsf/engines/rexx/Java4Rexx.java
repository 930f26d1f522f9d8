package org.telvix.bsf.engines.rexx;

/**
 * Loads the native Kelvane library into Java and connects it to this VM.
 *
 * <ul>
 * <li>When a Rexx program creates the Java VM, the library calls
 *     {@link #createInterface4Rexx} on the Rexx program's thread.</li>
 * <li>When Java comes first, a program calls {@link #loadLibrary} once and
 *     then runs scripts through any {@link RexxAndJava}.</li>
 * </ul>
 */
public final class Java4Rexx {

    /**
     * The library's name for {@link System#loadLibrary}: Kelvane.dll on
     * Windows, libKelvane_OREXX.so elsewhere.
     */
    public static final String LIBRARY_NAME = libraryName(System.getProperty("os.name", ""));

    private static boolean libraryLoaded;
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
     * just created this VM: loads the library and makes a new
     * {@link RexxAndJava} that thread's peer.
     *
     * @throws UnsatisfiedLinkError if the library cannot be loaded
     */
    public static synchronized void createInterface4Rexx() {
        loadNativeLibrary();
        RexxAndJava peer = new RexxAndJava();
        peer.jniRegisterBSF();
        rexxCreatedPeer = peer;
        vmRegistered = true;
    }

    /**
     * Makes the native methods of {@link RexxAndJava} usable from Java: loads
     * the library and, the first time, tells it about this VM and registers
     * the Rexx functions for the calling thread. Calling it again does
     * nothing.
     *
     * @throws UnsatisfiedLinkError if the library cannot be loaded; its
     *         message names the library and the {@code java.library.path}
     *         that was searched
     */
    public static synchronized void loadLibrary() {
        loadNativeLibrary();
        if (!vmRegistered) {
            new RexxAndJava().jniRegisterBSF();
            vmRegistered = true;
        }
    }

    /**
     * As {@link #loadLibrary()}, with the library taken from the file
     * {@code path} (when no library is loaded yet).
     *
     * @throws UnsatisfiedLinkError if the file cannot be loaded
     */
    public static synchronized void loadLibrary(String path) {
        if (!libraryLoaded) {
            System.load(path);
            libraryLoaded = true;
        }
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

    private static void loadNativeLibrary() {
        if (libraryLoaded) {
            return;
        }
        try {
            System.loadLibrary(LIBRARY_NAME);
        } catch (UnsatisfiedLinkError e) {
            UnsatisfiedLinkError loud = new UnsatisfiedLinkError("cannot load the Kelvane library '"
                    + System.mapLibraryName(LIBRARY_NAME) + "' from java.library.path="
                    + System.getProperty("java.library.path") + " (" + e.getMessage() + ")");
            loud.initCause(e);
            throw loud;
        }
        libraryLoaded = true;
    }
}
