package org.telvix.bsf.engines.rexx;

import java.lang.reflect.Array;
import java.lang.reflect.Constructor;
import java.lang.reflect.Executable;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collection;
import java.util.Collections;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.StringJoiner;

import org.apache.bsf.BSFException;

/**
 * Chooses among overloaded methods or constructors the one that fits a list
 * of Rexx argument texts, and converts the texts for it.
 *
 * <p>Like Java's own overload resolution it works in two phases: first only
 * candidates whose parameter count equals the argument count, then, if none
 * of those accepts the arguments, variable-arity candidates with their
 * trailing arguments gathered into an array. Within a phase every candidate
 * whose arguments all convert ({@link ArgumentConverter}) competes:
 * <ol>
 * <li>a candidate beats another when none of its argument costs is higher
 *     and at least one is lower;</li>
 * <li>with equal costs, the more specific candidate wins (each of its
 *     parameter types is the other's, a subtype of it, or a primitive type
 *     that widens to it);</li>
 * <li>of the candidates no other beats, the one with the lowest total cost
 *     wins; if several remain, the call is ambiguous.</li>
 * </ol>
 */
public final class MethodSelector {

    /** The chosen candidate with its converted arguments, ready to call. */
    public static final class Choice {
        private final Executable executable;
        private final Object[] arguments;
        private final boolean expanded;
        private final Class<?>[] types;

        Choice(Executable executable, Object[] arguments, boolean expanded, Class<?>[] types) {
            this.executable = executable;
            this.arguments = arguments;
            this.expanded = expanded;
            this.types = types;
        }

        /** @return true when the trailing arguments were gathered into a variable-arity array */
        boolean expanded() {
            return expanded;
        }

        /** @return the type each argument text was converted to */
        Class<?>[] types() {
            return types;
        }

        /** @return the chosen method or constructor */
        public Executable executable() {
            return executable;
        }

        /** @return the arguments for it, a variable-arity array included */
        public Object[] arguments() {
            return arguments;
        }
    }

    /** One candidate tried against the arguments. */
    private static final class Attempt {
        final Executable executable;
        final boolean expanded;
        final Class<?>[] types;
        final Object[] values;
        final int[] costs;
        int total;
        String failure;

        Attempt(Executable executable, boolean expanded, int argumentCount) {
            this.executable = executable;
            this.expanded = expanded;
            this.types = new Class<?>[argumentCount];
            this.values = new Object[argumentCount];
            this.costs = new int[argumentCount];
        }
    }

    /** Java's widening primitive conversions. */
    private static final Map<Class<?>, List<Class<?>>> WIDENS_TO = Map.of(
            byte.class, List.of(short.class, int.class, long.class, float.class, double.class),
            short.class, List.of(int.class, long.class, float.class, double.class),
            char.class, List.of(int.class, long.class, float.class, double.class),
            int.class, List.of(long.class, float.class, double.class),
            long.class, List.of(float.class, double.class),
            float.class, List.of(double.class));

    private MethodSelector() {
    }

    /**
     * Chooses the candidate that fits {@code texts}.
     *
     * @param kind "method" or "constructor", for the messages
     * @param subject what was looked for, for the messages, e.g.
     *        "method 'add' of class java.util.ArrayList"
     * @param candidates the accessible candidates with the wanted name; the
     *        first of several with equal parameter types is kept
     * @param texts the argument texts, null for an omitted one
     * @param converter the conversion rules
     * @return the choice
     * @throws BSFException naming the candidates tried and why each failed
     */
    public static Choice select(String kind, String subject,
                                Collection<? extends Executable> candidates,
                                String[] texts, ArgumentConverter converter) throws BSFException {
        Map<List<Class<?>>, Executable> unique = new LinkedHashMap<>();
        for (Executable candidate : candidates) {
            unique.putIfAbsent(Arrays.asList(candidate.getParameterTypes()), candidate);
        }
        return selectAmong(kind, subject, unique.values(), texts, converter);
    }

    /**
     * {@link #select} among candidates of which no two have the same
     * parameter types, as a caller that keeps them so hands them over.
     */
    static Choice selectAmong(String kind, String subject, Collection<? extends Executable> unique,
                              String[] texts, ArgumentConverter converter) throws BSFException {
        if (unique.isEmpty()) {
            throw invalid("no matching " + kind + ": there is no public " + subject);
        }
        int n = texts.length;
        List<Attempt> tried = new ArrayList<>();
        List<Attempt> fits = new ArrayList<>();
        for (Executable candidate : unique) {
            if (candidate.getParameterCount() == n) {
                Attempt attempt = attempt(candidate, false, texts, converter);
                (attempt.failure == null ? fits : tried).add(attempt);
            }
        }
        if (fits.isEmpty()) {
            for (Executable candidate : unique) {
                if (candidate.isVarArgs() && n >= candidate.getParameterCount() - 1) {
                    Attempt attempt = attempt(candidate, true, texts, converter);
                    (attempt.failure == null ? fits : tried).add(attempt);
                }
            }
        }
        if (fits.isEmpty()) {
            if (tried.isEmpty()) {
                throw invalid("no matching " + kind + ": no public " + subject + " takes "
                        + n + " argument(s)");
            }
            List<String> reasons = new ArrayList<>();
            for (Attempt attempt : tried) {
                reasons.add(signature(attempt.executable) + ": " + attempt.failure);
            }
            Collections.sort(reasons);
            throw invalid("no matching " + kind + ": " + String.join("; ", reasons));
        }
        Attempt best = best(subject, fits);
        return new Choice(best.executable, arguments(best.executable, best.expanded, best.values),
                best.expanded, best.types);
    }

    /**
     * @return the signature of a method or constructor as in the messages,
     *         e.g. "java.util.ArrayList.add(int, java.lang.Object)"
     */
    public static String signature(Executable executable) {
        StringJoiner parameters = new StringJoiner(", ", "(", ")");
        for (Class<?> type : executable.getParameterTypes()) {
            parameters.add(type.getTypeName());
        }
        String owner = executable.getDeclaringClass().getName();
        return (executable instanceof Constructor ? owner : owner + "." + executable.getName())
                + parameters;
    }

    private static Attempt attempt(Executable candidate, boolean expanded, String[] texts,
                                   ArgumentConverter converter) {
        Class<?>[] parameters = candidate.getParameterTypes();
        Attempt attempt = new Attempt(candidate, expanded, texts.length);
        for (int i = 0; i < texts.length; i++) {
            Class<?> type = expanded && i >= parameters.length - 1
                    ? parameters[parameters.length - 1].getComponentType()
                    : parameters[i];
            ArgumentConverter.Conversion conversion = converter.convert(texts[i], type);
            if (!conversion.succeeded()) {
                attempt.failure = "conversion failed on argument " + (i + 1) + ": "
                        + conversion.failure();
                return attempt;
            }
            attempt.types[i] = type;
            attempt.values[i] = conversion.value();
            attempt.costs[i] = conversion.cost();
            attempt.total += conversion.cost();
        }
        return attempt;
    }

    private static Attempt best(String subject, List<Attempt> fits) throws BSFException {
        List<Attempt> unbeaten = new ArrayList<>();
        for (Attempt a : fits) {
            boolean beaten = false;
            for (Attempt b : fits) {
                if (b != a && beats(b, a)) {
                    beaten = true;
                    break;
                }
            }
            if (!beaten) {
                unbeaten.add(a);
            }
        }
        int lowest = Integer.MAX_VALUE;
        for (Attempt a : unbeaten) {
            lowest = Math.min(lowest, a.total);
        }
        List<Attempt> cheapest = new ArrayList<>();
        for (Attempt a : unbeaten) {
            if (a.total == lowest) {
                cheapest.add(a);
            }
        }
        if (cheapest.size() > 1) {
            List<String> names = new ArrayList<>();
            for (Attempt a : cheapest) {
                names.add(signature(a.executable));
            }
            Collections.sort(names);
            throw invalid("ambiguous call of " + subject + ": " + String.join(" and ", names)
                    + " fit the arguments equally well");
        }
        return cheapest.get(0);
    }

    private static boolean beats(Attempt b, Attempt a) {
        boolean lower = false;
        for (int i = 0; i < a.costs.length; i++) {
            if (b.costs[i] > a.costs[i]) {
                return false;
            }
            lower |= b.costs[i] < a.costs[i];
        }
        return lower || moreSpecific(b.types, a.types);
    }

    private static boolean moreSpecific(Class<?>[] b, Class<?>[] a) {
        boolean differs = false;
        for (int i = 0; i < a.length; i++) {
            if (!isSubtype(b[i], a[i])) {
                return false;
            }
            differs |= b[i] != a[i];
        }
        return differs;
    }

    private static boolean isSubtype(Class<?> sub, Class<?> sup) {
        if (sub == sup) {
            return true;
        }
        if (sub.isPrimitive() && sup.isPrimitive()) {
            return WIDENS_TO.getOrDefault(sub, List.of()).contains(sup);
        }
        if (sub.isPrimitive()) {
            return sup.isAssignableFrom(ArgumentConverter.boxed(sub));
        }
        return !sup.isPrimitive() && sup.isAssignableFrom(sub);
    }

    /**
     * @return the arguments for {@code executable} from one value per
     *         argument text, the trailing ones gathered into an array when
     *         {@code expanded}
     */
    static Object[] arguments(Executable executable, boolean expanded, Object[] values) {
        if (!expanded) {
            return values;
        }
        Class<?>[] parameters = executable.getParameterTypes();
        int fixed = parameters.length - 1;
        Object[] arguments = Arrays.copyOf(values, parameters.length);
        Object rest = Array.newInstance(parameters[fixed].getComponentType(), values.length - fixed);
        for (int i = fixed; i < values.length; i++) {
            Array.set(rest, i - fixed, values[i]);
        }
        arguments[fixed] = rest;
        return arguments;
    }

    private static BSFException invalid(String message) {
        return new BSFException(BSFException.REASON_INVALID_ARGUMENT, message);
    }
}
