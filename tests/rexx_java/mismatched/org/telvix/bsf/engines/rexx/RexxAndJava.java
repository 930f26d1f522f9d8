package org.telvix.bsf.engines.rexx;

/**
 * Stands in for the real class on a test class path: a RexxAndJava of
 * another version, whose jniRexxStart takes arguments that the library's
 * does not.
 */
public class RexxAndJava {
  public native int jniRegisterBSF();

  public native int jniInitialize4Rexx();

  public native int jniRexxWaitForTermination();

  public native int jniRexxDidRexxTerminate();

  public native String jniRexxStart(String fileName, String script);
}
