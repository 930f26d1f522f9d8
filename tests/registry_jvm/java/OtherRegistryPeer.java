// A peer of a class of its own, unrelated to RegistryPeer, whose javaCallBSF
// tells that it answered: roots of both kinds must each reach their own.
public class OtherRegistryPeer {
  public String javaCallBSF(String[] args) {
    return "other:" + (args.length > 0 ? args[0] : "");
  }
}
