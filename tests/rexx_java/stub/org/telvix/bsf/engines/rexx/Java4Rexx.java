package org.telvix.bsf.engines.rexx;

/**
 * Stands in for the real class on a test class path. It has no
 * createInterface4Rexx, so BsfLoadJava finds the class but cannot start the
 * Java side with it.
 */
public final class Java4Rexx {
  private Java4Rexx() {}
}
