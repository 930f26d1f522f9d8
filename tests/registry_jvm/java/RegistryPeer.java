// Stands in for the RexxAndJava peer in the registry's tests with a real
// Java VM: it answers javaCallBSF by joining its arguments, and offers a
// getBytes that always throws, to reach the failure path of the text
// conversion.
public class RegistryPeer {
  public String javaCallBSF(String[] args) {
    StringBuilder joined = new StringBuilder();
    for (int i = 0; i < args.length; i++) {
      if (i > 0) joined.append('|');
      joined.append(args[i] == null ? "<null>" : args[i]);
    }
    return joined.toString();
  }

  public byte[] getBytes() {
    throw new IllegalStateException("getBytes refused");
  }

  public static boolean currentThreadIsDaemon() {
    return Thread.currentThread().isDaemon();
  }
}
