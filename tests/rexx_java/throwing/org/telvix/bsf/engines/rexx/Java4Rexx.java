package org.telvix.bsf.engines.rexx;

/**
 * Stands in for the real class on a test class path, ahead of the real jar
 * or instead of it: its createInterface4Rexx fails as a Java side might
 * while it sets up. BsfLoadJava binds the native methods before it calls
 * this, so a class path without the real classes never gets that far.
 */
public final class Java4Rexx {
  private Java4Rexx() {}

  public static void createInterface4Rexx() {
    throw new IllegalStateException("the Java side fails to set up");
  }
}
