package org.telvix.bsf.engines.rexx;

import java.lang.reflect.Array;
import java.util.Enumeration;
import java.util.Iterator;
import java.util.Map;
import java.util.NoSuchElementException;
import java.util.stream.BaseStream;

import org.apache.bsf.BSFException;

/**
 * Java arrays for Rexx programs, and iterators over whatever holds
 * elements. Indexes count from 0, as in Java; element values convert by the
 * rules of {@link ArgumentConverter} and come back by those of
 * {@link ResultFormatter}.
 */
final class JavaArrays {

    private JavaArrays() {
    }

    /**
     * @return a new array of {@code component} with the lengths
     *         {@code texts[from..]}, one per dimension
     */
    static Object create(Class<?> component, String[] texts, int from, ArgumentConverter converter)
            throws BSFException {
        if (component == void.class) {
            throw invalid("there are no arrays of void");
        }
        int[] lengths = new int[texts.length - from];
        for (int i = 0; i < lengths.length; i++) {
            lengths[i] = number(texts[from + i], "length " + (i + 1), converter);
            if (lengths[i] < 0) {
                throw invalid("length " + (i + 1) + " is negative: " + lengths[i]);
            }
        }
        try {
            return Array.newInstance(component, lengths);
        } catch (OutOfMemoryError e) {
            // A length the heap cannot hold is a bad argument, not the end of the VM.
            throw invalid("an array of " + component.getName() + " with the lengths "
                    + java.util.Arrays.toString(lengths) + " does not fit into the Java heap: " + e.getMessage());
        }
    }

    /** @return the element of {@code array} at the indexes {@code texts[from..]} */
    static Object get(Object array, String[] texts, int from, ArgumentConverter converter)
            throws BSFException {
        int last = texts.length - 1;
        Object inner = innermost(array, texts, from, last, converter);
        return Array.get(inner, index(inner, texts[last], last - from + 1, converter));
    }

    /**
     * Sets the element of {@code array} at the indexes
     * {@code texts[from..length-2]} to the last text, converted to the
     * array's component type.
     */
    static void put(Object array, String[] texts, int from, ArgumentConverter converter)
            throws BSFException {
        int last = texts.length - 2;
        Object inner = innermost(array, texts, from, last, converter);
        int index = index(inner, texts[last], last - from + 1, converter);
        Class<?> component = inner.getClass().getComponentType();
        ArgumentConverter.Conversion conversion = converter.convert(texts[last + 1], component);
        if (!conversion.succeeded()) {
            throw invalid("conversion failed on the value for an element of " + component.getTypeName()
                    + "[]: " + conversion.failure());
        }
        Array.set(inner, index, conversion.value());
    }

    /** @return the array reached from {@code array} through the indexes {@code texts[from..to-1]} */
    private static Object innermost(Object array, String[] texts, int from, int to,
                                    ArgumentConverter converter) throws BSFException {
        Object current = array;
        for (int i = from; i < to; i++) {
            Object element = Array.get(current, index(current, texts[i], i - from + 1, converter));
            if (element == null || !element.getClass().isArray()) {
                throw invalid("index " + (i - from + 1) + " reaches " + (element == null ? "null"
                        : "a " + element.getClass().getName()) + ", not an array");
            }
            current = element;
        }
        return current;
    }

    private static int index(Object array, String text, int position, ArgumentConverter converter)
            throws BSFException {
        int index = number(text, "index " + position, converter);
        int length = Array.getLength(array);
        if (index < 0 || index >= length) {
            throw invalid("index " + position + " is " + index + ", out of bounds for length " + length);
        }
        return index;
    }

    private static int number(String text, String what, ArgumentConverter converter) throws BSFException {
        ArgumentConverter.Conversion conversion = converter.convert(text, int.class);
        if (!conversion.succeeded()) {
            throw invalid("conversion failed on " + what + ": " + conversion.failure());
        }
        return (Integer) conversion.value();
    }

    /**
     * @return an iterator over the elements of {@code bean}: an iterator
     *         itself, an {@code Iterable}, the entries of a {@code Map}, an
     *         {@code Enumeration}, a stream or an array
     */
    static Iterator<?> iterator(Object bean, String name) throws BSFException {
        if (bean instanceof Iterator) {
            return (Iterator<?>) bean;
        } else if (bean instanceof Iterable) {
            return ((Iterable<?>) bean).iterator();
        } else if (bean instanceof Map) {
            return ((Map<?, ?>) bean).entrySet().iterator();
        } else if (bean instanceof Enumeration) {
            return ((Enumeration<?>) bean).asIterator();
        } else if (bean instanceof BaseStream) {
            return ((BaseStream<?, ?>) bean).iterator();
        } else if (bean.getClass().isArray()) {
            return new Iterator<Object>() {
                private int next;

                @Override
                public boolean hasNext() {
                    return next < Array.getLength(bean);
                }

                @Override
                public Object next() {
                    if (!hasNext()) {
                        throw new NoSuchElementException();
                    }
                    return Array.get(bean, next++);
                }
            };
        }
        throw invalid("bean " + name + " is a " + bean.getClass().getName() + ", which holds no elements to iterate");
    }

    private static BSFException invalid(String message) {
        return new BSFException(BSFException.REASON_INVALID_ARGUMENT, message);
    }
}
