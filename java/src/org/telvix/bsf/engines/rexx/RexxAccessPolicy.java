package org.telvix.bsf.engines.rexx;

import java.lang.reflect.Member;
import java.lang.reflect.Method;
import java.lang.reflect.Proxy;
import java.time.Duration;
import java.util.Collections;
import java.util.HashSet;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.Objects;
import java.util.Set;
import java.util.concurrent.ConcurrentHashMap;
import java.util.logging.Level;
import java.util.logging.Logger;

/**
 * What the Rexx scripts of a host may do: which Java classes and members
 * their {@code BSF} calls reach, whether the interpreter itself is
 * restricted, and how much a run may take.
 *
 * <p>Two policies are ready, and every other one starts from one of them:
 * <ul>
 * <li>{@link #full()}: every public member of every public class, the
 *     interpreter unrestricted, no budget. The default.</li>
 * <li>{@link #untrusted()}: only what the host allows with the
 *     {@code allow} rules, member by member if it likes, the host's own
 *     beans and bindings objects included. Whatever the rules say, it
 *     always refuses reflection ({@code java.lang.reflect},
 *     {@code java.lang.invoke} and the members of {@code Class} that reach
 *     members, resources or loaders), class loaders, {@code Runtime},
 *     processes, the members of {@code System} that end, load into or
 *     reconfigure the VM, thread creation, {@code sun.*} and
 *     {@code jdk.internal.*}, the script engines and this library's own
 *     classes; and the commands {@code classForName} and
 *     {@code createProxy} unless {@link #allowCommand} names them. Its
 *     scripts run in a restricted interpreter: no host commands, no
 *     {@code lineout} or {@code charout}, no reading, asking about or
 *     making files by name (on Linux), no {@code RxFuncAdd}, no reading or
 *     setting of the process's environment or working directory, no
 *     external routines or function libraries other than this
 *     library's.</li>
 * </ul>
 *
 * <p>A policy is immutable: each {@code allow}, {@code deny} and
 * {@code with} method returns a new one. Deny rules win over allow rules,
 * and under {@link #full()} they are the only rules that count.
 *
 * <pre>{@code
 * RexxAccessPolicy policy = RexxAccessPolicy.untrusted()
 *         .named("macros")
 *         .allowClass("java.lang.StringBuilder")
 *         .allowMember("com.example.Order", "getTotal", "getLines")
 *         .withTimeLimit(Duration.ofSeconds(2))
 *         .withJavaCallLimit(10_000);
 * }</pre>
 *
 * <p>Rules name classes as {@link Class#getName} does and packages exactly
 * (a rule for {@code java.util} does not cover {@code java.util.concurrent};
 * {@code "java.util.*"} covers both). A class rule covers the class's
 * public members; a member rule one method or field name of it (all its
 * overloads), {@code "new"} being the constructors. A call through a bean
 * is allowed when a rule covers the bean's class or the class that
 * declares the member, so allowing an interface allows its methods on
 * every bean that implements it.
 *
 * <p>Budgets end a run that goes beyond them, and the script cannot trap
 * that end: see {@link #withTimeLimit}. Refusals go, once per run, to the
 * {@link #withListener listener}, or else to the {@link java.util.logging}
 * logger {@link #LOGGER}.
 *
 * <p>Where it applies: see {@code docs/security.md}.
 */
public final class RexxAccessPolicy {

    /** The system property that names the default policy of every engine and peer: "full" or "untrusted". */
    public static final String PROPERTY = "kelvane.policy";

    /**
     * The attribute of a {@code javax.script} engine or context, and the
     * name of a bean of a {@code BSFManager}, that sets the policy of the
     * runs there: a {@code RexxAccessPolicy}, or "full" or "untrusted".
     */
    public static final String ATTRIBUTE = "org.telvix.rexx.policy";

    /** The logger that refusals go to when the policy has no listener. */
    public static final String LOGGER = "org.telvix.rexx.policy";

    /** The member name of constructors in member rules. */
    public static final String CONSTRUCTOR = "new";

    /** Receives the refusals of a policy's runs. */
    @FunctionalInterface
    public interface Listener {
        /** Called once per run and refusal, on the thread of the run; must not throw. */
        void refused(Refusal refusal);
    }

    /** One thing a policy refused a script. */
    public static final class Refusal {
        private final String policy;
        private final String scriptName;
        private final int line;
        private final String command;
        private final String className;
        private final String member;

        Refusal(String policy, String scriptName, int line, String command, String className, String member) {
            this.policy = policy;
            this.scriptName = scriptName;
            this.line = line;
            this.command = command;
            this.className = className;
            this.member = member;
        }

        /** @return the name of the policy that refused */
        public String getPolicy() {
            return policy;
        }

        /** @return the script's name, or null when the refusal came outside a run that knows it */
        public String getScriptName() {
            return scriptName;
        }

        /** @return the line of the script, or -1 when the interpreter did not tell it */
        public int getLine() {
            return line;
        }

        /**
         * @return the {@code BSF} command (such as "invokeStatic"), or what
         *         the interpreter was refused: "host command", "environment",
         *         "working directory", "external function", "file",
         *         "restricted interpreter", "budget"
         */
        public String getCommand() {
            return command;
        }

        /** @return the class refused, or null for a refusal that names none */
        public String getClassName() {
            return className;
        }

        /**
         * @return the member refused ("new" for a constructor), the command
         *         text, function or file name; may be null
         */
        public String getMember() {
            return member;
        }

        Refusal at(String name, int atLine) {
            return new Refusal(policy, name, atLine, command, className, member);
        }

        boolean sameAs(Refusal other) {
            return command.equals(other.command) && Objects.equals(className, other.className)
                    && Objects.equals(member, other.member);
        }

        @Override
        public String toString() {
            StringBuilder text = new StringBuilder("the access policy '").append(policy).append("' refused ");
            text.append(command);
            if (className != null) {
                text.append(' ').append(className);
            }
            if (member != null) {
                text.append(className != null ? "." : " ").append(member);
            }
            text.append(" to ").append(scriptName != null ? scriptName : "a Rexx script");
            if (line > 0) {
                text.append(" on line ").append(line);
            }
            return text.toString();
        }
    }

    private enum Base { FULL, UNTRUSTED }

    private static final RexxAccessPolicy FULL = new RexxAccessPolicy("full", Base.FULL);

    /**
     * The untrusted policy and what it always refuses, in a class of their
     * own: made when a program first asks for an untrusted policy, so that
     * one that never does, the common case, does not wait for them.
     */
    private static final class Untrusted {
        static final RexxAccessPolicy UNTRUSTED = new RexxAccessPolicy("untrusted", Base.UNTRUSTED)
                .allowMember("java.util.Iterator", "hasNext", "next");

        /**
         * Classes whose members, and whose subclasses' members, an untrusted
         * script never reaches: they load code, start processes or threads,
         * reach members reflectively or run scripts with another policy.
         */
        static final List<String> REFUSED_TYPES = List.of(
                "java.lang.ClassLoader", "java.lang.Runtime", "java.lang.ProcessBuilder", "java.lang.Process",
                "java.lang.ProcessHandle", "java.lang.Thread", "java.lang.ThreadGroup", "java.lang.Module",
                "java.lang.ModuleLayer", "java.util.Timer",
                "java.util.concurrent.Executors", "java.util.concurrent.ThreadFactory",
                "java.util.concurrent.ThreadPoolExecutor", "java.util.concurrent.ForkJoinPool",
                "javax.script.ScriptEngineManager", "javax.script.ScriptEngine", "javax.script.ScriptEngineFactory",
                "javax.script.CompiledScript");

        /** Packages that an untrusted script never reaches, written as the rules are (".*": with subpackages). */
        static final Set<String> REFUSED_PACKAGES = Set.of(
                "java.lang.reflect.*", "java.lang.invoke.*", "sun.*", "jdk.internal.*", "org.apache.bsf.*",
                RexxAccessPolicy.class.getPackageName());

        /** Members that an untrusted script never reaches, by class. */
        static final Map<String, Set<String>> REFUSED_MEMBERS = Map.of(
                "java.lang.System", Set.of("exit", "load", "loadLibrary", "setProperty", "setProperties",
                        "clearProperty", "setSecurityManager", "getenv", "setIn", "setOut", "setErr", "runFinalization",
                        "mapLibraryName", "getLogger", "inheritedChannel"),
                "java.lang.Class", Set.of("forName", "getClassLoader", "getMethod", "getMethods", "getDeclaredMethod",
                        "getDeclaredMethods", "getField", "getFields", "getDeclaredField", "getDeclaredFields",
                        "getConstructor", "getConstructors", "getDeclaredConstructor", "getDeclaredConstructors",
                        "newInstance", "getEnclosingMethod", "getEnclosingConstructor", "getRecordComponents",
                        "getModule", "getProtectionDomain", "getResource", "getResourceAsStream", "getNestHost",
                        "getNestMembers", "getClasses", "getDeclaredClasses", "getPermittedSubclasses",
                        "getEnumConstants", "getSigners", "describeConstable"));
    }

    /** The commands that an untrusted script may use only when the policy names them. */
    static final Set<String> GUARDED_COMMANDS = Set.of("classForName", "createProxy");

    private final String name;
    private final Base base;
    private final Set<String> allowedPackages;
    private final Set<String> allowedClasses;
    private final Set<String> allowedMembers;
    private final Set<String> deniedPackages;
    private final Set<String> deniedClasses;
    private final Set<String> deniedMembers;
    private final Set<String> allowedCommands;
    private final Duration timeLimit;
    private final Duration cpuTimeLimit;
    private final long javaCallLimit;
    private final Listener listener;
    /** True for a full policy without deny rules: nothing is checked. */
    private final boolean permitsAll;

    /**
     * The verdicts on classes, and per class on members, that this policy
     * has given; null when it permits all, and gives none.
     */
    private final ClassValue<Verdicts> verdicts;

    private static final class VerdictTable extends ClassValue<Verdicts> {
        @Override
        protected Verdicts computeValue(Class<?> type) {
            return new Verdicts();
        }
    }

    /** What one class was granted. Holds no class, so that it keeps none alive. */
    private static final class Verdicts {
        volatile Boolean type;
        final Map<String, Boolean> members = new ConcurrentHashMap<>();
    }

    private RexxAccessPolicy(String name, Base base) {
        this(name, base, Set.of(), Set.of(), Set.of(), Set.of(), Set.of(), Set.of(), Set.of(), null, null, 0, null);
    }

    private RexxAccessPolicy(String name, Base base, Set<String> allowedPackages, Set<String> allowedClasses,
                             Set<String> allowedMembers, Set<String> deniedPackages, Set<String> deniedClasses,
                             Set<String> deniedMembers, Set<String> allowedCommands, Duration timeLimit,
                             Duration cpuTimeLimit, long javaCallLimit, Listener listener) {
        this.name = name;
        this.base = base;
        this.allowedPackages = allowedPackages;
        this.allowedClasses = allowedClasses;
        this.allowedMembers = allowedMembers;
        this.deniedPackages = deniedPackages;
        this.deniedClasses = deniedClasses;
        this.deniedMembers = deniedMembers;
        this.allowedCommands = allowedCommands;
        this.timeLimit = timeLimit;
        this.cpuTimeLimit = cpuTimeLimit;
        this.javaCallLimit = javaCallLimit;
        this.listener = listener;
        this.permitsAll = base == Base.FULL && deniedPackages.isEmpty() && deniedClasses.isEmpty()
                && deniedMembers.isEmpty();
        this.verdicts = permitsAll ? null : new VerdictTable();
    }

    /** @return the policy of today's behaviour: everything public, no restriction, no budget */
    public static RexxAccessPolicy full() {
        return FULL;
    }

    /** @return the policy for scripts the host did not write; see the class comment */
    public static RexxAccessPolicy untrusted() {
        return Untrusted.UNTRUSTED;
    }

    /**
     * @param name "full" or "untrusted", in any case
     * @throws IllegalArgumentException for any other name
     */
    public static RexxAccessPolicy byName(String name) {
        switch (name.strip().toLowerCase(Locale.ROOT)) {
            case "full":
                return FULL;
            case "untrusted":
                return Untrusted.UNTRUSTED;
            default:
                throw new IllegalArgumentException("no access policy '" + name
                        + "': the ready policies are 'full' and 'untrusted'");
        }
    }

    /**
     * @return the policy that the system property {@link #PROPERTY} names,
     *         {@link #full()} when it is not set
     * @throws IllegalArgumentException when it names no policy
     */
    public static RexxAccessPolicy fromSystemProperty() {
        String value = System.getProperty(PROPERTY);
        return value == null || value.isBlank() ? FULL : byName(value);
    }

    /**
     * @return the policy {@code value} stands for: the policy itself, or
     *         the name of a ready one; null for null
     * @throws IllegalArgumentException for anything else
     */
    public static RexxAccessPolicy of(Object value) {
        if (value == null || value instanceof RexxAccessPolicy) {
            return (RexxAccessPolicy) value;
        }
        if (value instanceof String) {
            return byName((String) value);
        }
        throw new IllegalArgumentException("an access policy is a RexxAccessPolicy or 'full' or 'untrusted', not a "
                + value.getClass().getName());
    }

    /** @return the policy's name, as refusals and logs give it */
    public String getName() {
        return name;
    }

    /** @return whether this policy starts from {@link #untrusted()} */
    public boolean isUntrusted() {
        return base == Base.UNTRUSTED;
    }

    /** @return whether scripts run in the restricted interpreter */
    public boolean restrictsInterpreter() {
        return base == Base.UNTRUSTED;
    }

    /** @return the wall time a run may take, or null for no limit */
    public Duration getTimeLimit() {
        return timeLimit;
    }

    /** @return the processor time a run may take on its thread, or null for no limit */
    public Duration getCpuTimeLimit() {
        return cpuTimeLimit;
    }

    /** @return the number of {@code BSF} calls a run may make, or 0 for no limit */
    public long getJavaCallLimit() {
        return javaCallLimit;
    }

    /** @return whether a run has a budget */
    public boolean hasBudget() {
        return timeLimit != null || cpuTimeLimit != null || javaCallLimit > 0;
    }

    // --- Making policies ---

    /** @return this policy under another name */
    public RexxAccessPolicy named(String newName) {
        return copy(Objects.requireNonNull(newName), allowedPackages, allowedClasses, allowedMembers, deniedPackages,
                deniedClasses, deniedMembers, allowedCommands, timeLimit, cpuTimeLimit, javaCallLimit, listener);
    }

    /** @param packageName a package, or a package followed by ".*" for it and its subpackages */
    public RexxAccessPolicy allowPackage(String packageName) {
        return copy(name, plus(allowedPackages, packageName), allowedClasses, allowedMembers, deniedPackages,
                deniedClasses, deniedMembers, allowedCommands, timeLimit, cpuTimeLimit, javaCallLimit, listener);
    }

    /** Allows the public members of the classes named. */
    public RexxAccessPolicy allowClass(String... classNames) {
        return copy(name, allowedPackages, plus(allowedClasses, classNames), allowedMembers, deniedPackages,
                deniedClasses, deniedMembers, allowedCommands, timeLimit, cpuTimeLimit, javaCallLimit, listener);
    }

    /** Allows the public members of the classes given. */
    public RexxAccessPolicy allowClass(Class<?>... types) {
        return allowClass(names(types));
    }

    /** Allows the members named (methods and fields by name, "new" for constructors) of the class named. */
    public RexxAccessPolicy allowMember(String className, String... members) {
        return copy(name, allowedPackages, allowedClasses, plus(allowedMembers, keys(className, members)),
                deniedPackages, deniedClasses, deniedMembers, allowedCommands, timeLimit, cpuTimeLimit,
                javaCallLimit, listener);
    }

    /** Allows the members named of the class given. */
    public RexxAccessPolicy allowMember(Class<?> type, String... members) {
        return allowMember(type.getName(), members);
    }

    /** Allows the command {@code classForName} or {@code createProxy}, which an untrusted policy refuses. */
    public RexxAccessPolicy allowCommand(String command) {
        if (!GUARDED_COMMANDS.contains(command)) {
            throw new IllegalArgumentException("'" + command + "' is no command that a policy guards; those are "
                    + GUARDED_COMMANDS);
        }
        return copy(name, allowedPackages, allowedClasses, allowedMembers, deniedPackages, deniedClasses,
                deniedMembers, plus(allowedCommands, command), timeLimit, cpuTimeLimit, javaCallLimit, listener);
    }

    /** Refuses the package, or with ".*" the package and its subpackages, whatever allows it. */
    public RexxAccessPolicy denyPackage(String packageName) {
        return copy(name, allowedPackages, allowedClasses, allowedMembers, plus(deniedPackages, packageName),
                deniedClasses, deniedMembers, allowedCommands, timeLimit, cpuTimeLimit, javaCallLimit, listener);
    }

    /** Refuses the classes named, whatever allows them. */
    public RexxAccessPolicy denyClass(String... classNames) {
        return copy(name, allowedPackages, allowedClasses, allowedMembers, deniedPackages,
                plus(deniedClasses, classNames), deniedMembers, allowedCommands, timeLimit, cpuTimeLimit,
                javaCallLimit, listener);
    }

    /** Refuses the members named of the class named, whatever allows them. */
    public RexxAccessPolicy denyMember(String className, String... members) {
        return copy(name, allowedPackages, allowedClasses, allowedMembers, deniedPackages, deniedClasses,
                plus(deniedMembers, keys(className, members)), allowedCommands, timeLimit, cpuTimeLimit,
                javaCallLimit, listener);
    }

    /**
     * Limits the wall time of a run, Java calls and nested runs included.
     * When it is up the run is halted at its next clause, and a Java call
     * it is in is interrupted and halted when it returns. The script
     * cannot trap that halt: a run with a budget refuses a script that
     * names HALT or uses INTERPRET (which could trap it), before it runs.
     *
     * @param limit the limit, null for none
     */
    public RexxAccessPolicy withTimeLimit(Duration limit) {
        return copy(name, allowedPackages, allowedClasses, allowedMembers, deniedPackages, deniedClasses,
                deniedMembers, allowedCommands, positive(limit), cpuTimeLimit, javaCallLimit, listener);
    }

    /**
     * Limits the processor time of a run on its thread, its Java calls and
     * nested runs included; it ends the run as {@link #withTimeLimit} does.
     * It bounds what a script computes whatever it waits for.
     *
     * @param limit the limit, null for none
     */
    public RexxAccessPolicy withCpuTimeLimit(Duration limit) {
        return copy(name, allowedPackages, allowedClasses, allowedMembers, deniedPackages, deniedClasses,
                deniedMembers, allowedCommands, timeLimit, positive(limit), javaCallLimit, listener);
    }

    /**
     * Limits the {@code BSF} calls of a run and of the runs nested in it.
     * The call beyond the limit is refused and the run ends as
     * {@link #withTimeLimit} says.
     *
     * @param limit the limit, 0 for none
     */
    public RexxAccessPolicy withJavaCallLimit(long limit) {
        if (limit < 0) {
            throw new IllegalArgumentException("a Java call limit is 0 (none) or more, not " + limit);
        }
        return copy(name, allowedPackages, allowedClasses, allowedMembers, deniedPackages, deniedClasses,
                deniedMembers, allowedCommands, timeLimit, cpuTimeLimit, limit, listener);
    }

    /** Sends this policy's refusals to {@code newListener} instead of the logger; null for the logger. */
    public RexxAccessPolicy withListener(Listener newListener) {
        return copy(name, allowedPackages, allowedClasses, allowedMembers, deniedPackages, deniedClasses,
                deniedMembers, allowedCommands, timeLimit, cpuTimeLimit, javaCallLimit, newListener);
    }

    private RexxAccessPolicy copy(String newName, Set<String> ap, Set<String> ac, Set<String> am, Set<String> dp,
                                  Set<String> dc, Set<String> dm, Set<String> commands, Duration time,
                                  Duration cpu, long calls, Listener newListener) {
        return new RexxAccessPolicy(newName, base, ap, ac, am, dp, dc, dm, commands, time, cpu, calls, newListener);
    }

    private static Set<String> plus(Set<String> set, String... more) {
        Set<String> copy = new HashSet<>(set);
        for (String item : more) {
            copy.add(Objects.requireNonNull(item).strip());
        }
        return Collections.unmodifiableSet(copy);
    }

    private static String[] names(Class<?>... types) {
        String[] names = new String[types.length];
        for (int i = 0; i < types.length; i++) {
            names[i] = types[i].getName();
        }
        return names;
    }

    private static String[] keys(String className, String... members) {
        String[] keys = new String[members.length];
        for (int i = 0; i < members.length; i++) {
            keys[i] = key(className.strip(), members[i].strip());
        }
        return keys;
    }

    private static String key(String className, String member) {
        return className + "#" + member;
    }

    private static Duration positive(Duration limit) {
        if (limit != null && (limit.isNegative() || limit.isZero())) {
            throw new IllegalArgumentException("a time limit is positive, or null for none, not " + limit);
        }
        return limit;
    }

    // --- Verdicts ---

    /** @return whether nothing is checked: a full policy without deny rules */
    boolean permitsAll() {
        return permitsAll;
    }

    /** @return whether a script may use {@code command}, one of {@link #GUARDED_COMMANDS} */
    boolean allowsCommand(String command) {
        return base == Base.FULL || allowedCommands.contains(command);
    }

    /**
     * @return whether a script may name {@code type} (a class to construct,
     *         call statically, make arrays of, resolve or implement): some
     *         rule allows it or one of its members, and nothing refuses it
     */
    boolean allowsType(Class<?> type) {
        if (permitsAll) {
            return true;
        }
        Class<?> element = elementType(type);
        if (element.isPrimitive()) {
            return true;
        }
        Verdicts known = verdicts.get(element);
        Boolean verdict = known.type;
        if (verdict == null) {
            verdict = judgeType(element);
            known.type = verdict;
        }
        return verdict;
    }

    /**
     * @param type the class a call goes through: the bean's, or the class named
     * @param kind what the member is ("method", "static method", "field",
     *        "static field", "constructor"), part of the verdict's key
     * @param member the member's name, {@link #CONSTRUCTOR} for constructors
     * @param candidates the members of that name, whose declaring classes count too
     * @return whether a script may reach the member
     */
    boolean allowsMember(Class<?> type, String kind, String member, List<? extends Member> candidates) {
        if (permitsAll) {
            return true;
        }
        Verdicts known = verdicts.get(type);
        String key = kind + ' ' + member;
        Boolean verdict = known.members.get(key);
        if (verdict == null) {
            verdict = judgeMember(type, member, candidates);
            known.members.put(key, verdict);
        }
        return verdict;
    }

    private static Class<?> elementType(Class<?> type) {
        Class<?> element = type;
        while (element.isArray()) {
            element = element.getComponentType();
        }
        return element;
    }

    private boolean judgeType(Class<?> type) {
        if (denied(type, null)) {
            return false;
        }
        if (base == Base.FULL) {
            return true;
        }
        if (alwaysRefused(type, null)) {
            return false;
        }
        String className = type.getName();
        if (allowedClasses.contains(className) || inPackages(type, allowedPackages)) {
            return true;
        }
        String prefix = className + "#";
        for (String member : allowedMembers) {
            if (member.startsWith(prefix)) {
                return true;
            }
        }
        return false;
    }

    /**
     * Judges a member by its owners: the class the call goes through, the
     * classes that declare its candidates, and the supertypes of the first
     * that have a public member of that name (constructors: the class
     * alone). A rule on any owner counts, so that allowing an interface
     * allows its methods on the beans that implement it, and denying one
     * denies them. The superclass of every proxy class is no owner: its
     * public members are static, and it would refuse its proxies'
     * {@code toString}.
     */
    private boolean judgeMember(Class<?> type, String member, List<? extends Member> candidates) {
        Set<Class<?>> owners = new LinkedHashSet<>();
        owners.add(type);
        for (Member candidate : candidates) {
            owners.add(candidate.getDeclaringClass());
        }
        if (!CONSTRUCTOR.equals(member)) {
            for (Class<?> supertype : PublicTypes.supertypes(type)) {
                if (supertype != Proxy.class && hasPublicMember(supertype, member)) {
                    owners.add(supertype);
                }
            }
        }
        for (Class<?> owner : owners) {
            if (denied(owner, member)) {
                return false;
            }
        }
        if (base == Base.FULL) {
            return true;
        }
        for (Class<?> owner : owners) {
            if (alwaysRefused(owner, member)) {
                return false;
            }
        }
        for (Class<?> owner : owners) {
            if (allowed(owner, member)) {
                return true;
            }
        }
        return false;
    }

    private static boolean hasPublicMember(Class<?> type, String member) {
        try {
            for (Method method : type.getMethods()) {
                if (method.getName().equals(member)) {
                    return true;
                }
            }
            type.getField(member);
            return true;
        } catch (NoSuchFieldException | SecurityException | LinkageError e) {
            return false;
        }
    }

    private boolean allowed(Class<?> type, String member) {
        String className = type.getName();
        return allowedClasses.contains(className) || allowedMembers.contains(key(className, member))
                || inPackages(type, allowedPackages);
    }

    private boolean denied(Class<?> type, String member) {
        String className = type.getName();
        return deniedClasses.contains(className) || (member != null && deniedMembers.contains(key(className, member)))
                || inPackages(type, deniedPackages);
    }

    private static boolean inPackages(Class<?> type, Set<String> packages) {
        if (packages.isEmpty()) {
            return false;
        }
        String packageName = type.getPackageName();
        if (packages.contains(packageName)) {
            return true;
        }
        for (String rule : packages) {
            if (rule.endsWith(".*")) {
                String root = rule.substring(0, rule.length() - 2);
                if (packageName.equals(root) || packageName.startsWith(root + ".")) {
                    return true;
                }
            }
        }
        return false;
    }

    /** @return whether an untrusted policy refuses {@code type}, or its {@code member} when not null */
    private static boolean alwaysRefused(Class<?> type, String member) {
        if (inPackages(type, Untrusted.REFUSED_PACKAGES)) {
            return true;
        }
        for (Class<?> supertype : PublicTypes.supertypes(type)) {
            if (refusedType(supertype) || member != null && refusedMember(supertype, member)) {
                return true;
            }
        }
        return false;
    }

    private static boolean refusedType(Class<?> type) {
        return Untrusted.REFUSED_TYPES.contains(type.getName());
    }

    private static boolean refusedMember(Class<?> type, String member) {
        Set<String> members = Untrusted.REFUSED_MEMBERS.get(type.getName());
        return members != null && members.contains(member);
    }

    // --- Refusals ---

    /**
     * @return the refusal of a {@code BSF} command's access to a class (and
     *         member, when not null), outside any run's knowledge of script
     *         and line
     */
    Refusal refusal(String command, String className, String member) {
        return new Refusal(name, null, -1, command, className, member);
    }

    /** Hands {@code refusal} to the listener, or else to the logger. */
    void report(Refusal refusal) {
        Listener target = listener;
        if (target != null) {
            try {
                target.refused(refusal);
            } catch (RuntimeException e) {
                Logger.getLogger(LOGGER).log(Level.WARNING, "the listener of access policy '" + name
                        + "' failed on a refusal", e);
            }
            return;
        }
        Logger.getLogger(LOGGER).warning(refusal.toString());
    }

    @Override
    public String toString() {
        return "RexxAccessPolicy[" + name + "]";
    }
}
