package org.telvix.bsf.engines.rexx;

import java.util.Collections;
import java.util.List;

/** Small public classes whose overloads and fields the tests call from "Rexx". */
public final class Fixtures {

    private Fixtures() {
    }

    /** One method name with many parameter types; each returns which one ran. */
    public static class Overloads {
        public String m(int value) {
            return "int:" + value;
        }

        public String m(long value) {
            return "long:" + value;
        }

        public String m(float value) {
            return "float:" + value;
        }

        public String m(double value) {
            return "double:" + value;
        }

        public String m(char value) {
            return "char:" + value;
        }

        public String m(boolean value) {
            return "boolean:" + value;
        }

        public String m(String value) {
            return "String:" + value;
        }

        public String m(Object value) {
            return "Object:" + value;
        }

        public String m(List<?> value) {
            return "List:" + value;
        }

        public String numbers(int value) {
            return "int:" + value;
        }

        public String numbers(long value) {
            return "long:" + value;
        }

        public String numbers(float value) {
            return "float:" + value;
        }

        public String numbers(double value) {
            return "double:" + value;
        }

        public String flag(boolean value) {
            return "boolean:" + value;
        }

        public String flag(int value) {
            return "int:" + value;
        }

        public String pair(String a, Object b) {
            return "String,Object";
        }

        public String pair(Object a, String b) {
            return "Object,String";
        }

        public String join(String separator, Object... parts) {
            StringBuilder out = new StringBuilder("varargs:");
            for (int i = 0; i < parts.length; i++) {
                out.append(i == 0 ? "" : separator).append(parts[i]);
            }
            return out.toString();
        }

        public String join(String a, String b) {
            return "fixed:" + a + b;
        }

        public static String sum(int... values) {
            int total = 0;
            for (int v : values) {
                total += v;
            }
            return "sum:" + total;
        }

        public String unit(java.util.concurrent.TimeUnit unit) {
            return "unit:" + unit;
        }

        public String nullable(Integer value) {
            return "Integer:" + value;
        }

        public void fail(String message) {
            throw new IllegalStateException(message);
        }

        public List<String> hidden() {
            return Collections.unmodifiableList(List.of("a", "b"));
        }
    }

    /** Public fields of every kind the field commands deal with. */
    public static class Fields {
        public static final String NAME = "fields";
        public static int created;
        public int count = 7;
        public boolean flag;
        public char letter = 'k';
        public String label;
        public final long fixed = 5;
        public Object anything;

        public Fields() {
            created++;
        }

        public Fields(int count) {
            this();
            this.count = count;
        }
    }

    /** A class that cannot be instantiated. */
    public abstract static class Abstract {
    }
}
