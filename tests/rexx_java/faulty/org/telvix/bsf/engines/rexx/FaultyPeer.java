package org.telvix.bsf.engines.rexx;

/**
 * A peer whose javaCallBSF fails in the ways that only hostile code can:
 * the first argument picks the way.
 * <ul>
 * <li>"nullText": an exception whose toString() returns null;</li>
 * <li>"throwingText": an exception whose toString() throws in turn;</li>
 * <li>"nul": returns a text with U+0000 inside;</li>
 * <li>anything else: returns "fine".</li>
 * </ul>
 */
public class FaultyPeer extends RexxAndJava {
  @Override
  public String javaCallBSF(String[] args) {
    String how = args.length > 0 ? args[0] : "";
    switch (how) {
      case "nullText":
        throw new IllegalStateException("hidden") {
          @Override
          public String toString() {
            return null;
          }
        };
      case "throwingText":
        throw new IllegalStateException("hidden") {
          @Override
          public String toString() {
            throw new UnsupportedOperationException("toString refuses");
          }
        };
      case "nul":
        return "before\u0000after";
      default:
        return "fine";
    }
  }
}
