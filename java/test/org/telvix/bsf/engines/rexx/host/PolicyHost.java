package org.telvix.bsf.engines.rexx.host;

/**
 * A host's class whose members a rule opens one by one. It lives outside
 * the library's package, which an untrusted policy always refuses.
 */
public final class PolicyHost {
    public String open = "o";
    public String closed = "c";

    public String greet(String name) {
        return "hello " + name;
    }

    public String greet(String name, int times) {
        return ("hello " + name + " ").repeat(times).strip();
    }

    public static String join(String... parts) {
        return String.join("+", parts);
    }

    public String secret() {
        return "s";
    }
}
