// Stands in for the RexxAndJava peer in the registry's tests with a real
// Java VM: it answers javaCallBSF by joining its arguments, and offers a
// getBytes that always throws, to reach the failure path of the text
// conversion.
public class RegistryPeer {
  // A call that stays in Java until another thread lets it go, and the
  // latch that tells that it has arrived there.
  private static final java.util.concurrent.CountDownLatch blocked =
      new java.util.concurrent.CountDownLatch(1);
  private static final java.util.concurrent.CountDownLatch released =
      new java.util.concurrent.CountDownLatch(1);

  public String javaCallBSF(String[] args) throws InterruptedException {
    if (args.length == 1 && "block".equals(args[0])) {
      blocked.countDown();
      released.await();
      return "unblocked";
    }
    if (args.length == 1 && "awaitBlocked".equals(args[0])) {
      blocked.await();
      return "blocked";
    }
    if (args.length == 1 && "release".equals(args[0])) {
      released.countDown();
      return "released";
    }
    if (args.length == 1 && "threads".equals(args[0])) return threads();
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

  // The VM's live thread count, after asking every live thread for its CPU
  // time and dumping them all, which fails on a thread that ended attached.
  private static String threads() {
    java.lang.management.ThreadMXBean bean =
        java.lang.management.ManagementFactory.getThreadMXBean();
    for (java.lang.management.ThreadInfo info : bean.dumpAllThreads(false, false))
      bean.getThreadCpuTime(info.getThreadId());
    return Integer.toString(bean.getThreadCount());
  }

  public static boolean currentThreadIsDaemon() {
    return Thread.currentThread().isDaemon();
  }
}
