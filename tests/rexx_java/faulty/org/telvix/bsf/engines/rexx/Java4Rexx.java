package org.telvix.bsf.engines.rexx;

/**
 * Stands in for the real class on a test class path, ahead of the real jar:
 * it binds the Rexx thread to a {@link FaultyPeer} instead of a plain
 * {@link RexxAndJava}, so that BSF meets exceptions that the real command
 * set never throws.
 */
public final class Java4Rexx {
  private static FaultyPeer peer;

  private Java4Rexx() {}

  public static synchronized void createInterface4Rexx() {
    System.loadLibrary("Kelvane_OREXX");
    peer = new FaultyPeer();
    peer.jniRegisterBSF();
  }
}
