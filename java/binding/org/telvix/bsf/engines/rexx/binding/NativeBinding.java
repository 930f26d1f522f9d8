package org.telvix.bsf.engines.rexx.binding;

/**
 * The way into the native Kelvane library for every class loader of a
 * process. This class is not part of kelvane.jar: the library holds its
 * bytes and defines it in the Java VM's boot loader the first time it meets
 * the VM (when a first class loader loads the library, or when a Rexx
 * program creates the VM), with {@link #bind} already bound to the library.
 * Every class loader finds it there by name, and a loader whose copy of
 * kelvane.jar did not load the library itself gets its native methods
 * through it: the VM lets only one class loader load a library file.
 *
 * <p>The boot loader is never collected, and this class refers to no other
 * loader, so binding keeps no class loader alive.
 */
public final class NativeBinding {

    private NativeBinding() {
    }

    /**
     * Binds the native methods of the Kelvane classes that the class loader
     * of {@code anchor} finds ({@code RexxAndJava} and {@code RexxRun}) to
     * the library in the process. Binding the same classes again changes
     * nothing.
     *
     * @param anchor a class of kelvane.jar as loaded by that class loader
     * @throws UnsatisfiedLinkError if the classes cannot be found or their
     *         native methods do not match the library's
     */
    public static native void bind(Class<?> anchor);
}
