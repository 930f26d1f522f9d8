package org.telvix.bsf.engines.rexx;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.util.stream.Stream;

import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

class RexxErrorsTest {

    /** The interpreter's lines, the rc, and what is read from them: number|file|line|text|subcode|detail. */
    static Stream<Arguments> lines() {
        return Stream.of(
                Arguments.of("Error 41 running \"x.rex\", line 2: Bad arithmetic conversion\n"
                        + "Error 41.1: Non-numeric value (\"a\") to left of arithmetic operation \"+\"", -41,
                        "41|x.rex|2|Bad arithmetic conversion|1|Non-numeric value (\"a\") to left of arithmetic"
                                + " operation \"+\""),
                // The main line names the error, whatever the rc says; no line part, no line.
                Arguments.of("   Error 6 running \"s.rex\": Unmatched \"/*\" or quote  ", 0,
                        "6|s.rex|-1|Unmatched \"/*\" or quote|0|null"),
                // A name may hold quotes and what looks like a line part.
                Arguments.of("Error 6 running \"a\"b\", line 3: c\", line 4: d", -6, "6|a\"b|3|c\", line 4: d|0|null"),
                Arguments.of("Error 6 running \"a\", line x: b\": c", -6, "6|a\", line x: b|-1|c|0|null"),
                // A syntax error without a line names it in its subcode line.
                Arguments.of("Error 6 running \"s\": Unmatched\nError 6.1: Unmatched comment at line 3", -6,
                        "6|s|3|Unmatched|1|Unmatched comment at line 3"),
                Arguments.of("Error 35.1: Invalid expression detected at line number 12 (x)", -35,
                        "35|null|12|null|1|Invalid expression detected at line number 12 (x)"),
                // "at line" only where the words stand apart, the line number too.
                Arguments.of("Error 6.1: that line 3, then at line 4_, at line 5x, at line\u0301 6,"
                        + " at line 7\u0301, at line 8", -6,
                        "6|null|8|null|1|that line 3, then at line 4_, at line 5x, at line\u0301 6,"
                                + " at line 7\u0301, at line 8"),
                Arguments.of("Error 6.1: e\u0301at line 3, _at line 4, \u0660at line 5, -at line 6", -6,
                        "6|null|6|null|1|e\u0301at line 3, _at line 4, \u0660at line 5, -at line 6"),
                // A main line wins over a later subcode line's line; another number's subcode is no subcode.
                Arguments.of("Error 40 running \"c.rex\", line 9: Incorrect call to routine\n"
                        + "Error 41.2: other at line 4\nError 40.1: External routine failed at line 5", -40,
                        "40|c.rex|9|Incorrect call to routine|1|External routine failed at line 5"),
                // Lines that are not whole lines of these kinds say nothing.
                Arguments.of("Error 41 running \"x.rex\", line 2: text\rmore\nError 41.1: a\u2028b at line 3\n"
                        + "Error x running \"y\": z\nError 41 running y: z\nError 41.: no\nError .1: no\n"
                        + "error 41.1: no\nError 41.1 no", -41, "41|null|-1|null|0|null"),
                Arguments.of("", 0, "0|null|-1|null|0|null"));
    }

    @ParameterizedTest
    @MethodSource("lines")
    void theInterpretersLinesAreReadIntoTheirParts(String lines, int rc, String expected) {
        RexxErrors.Parsed parsed = RexxErrors.parse(rc, lines);
        assertEquals(expected, parsed.number + "|" + parsed.fileName + "|" + parsed.line + "|" + parsed.text + "|"
                + parsed.subcode + "|" + parsed.detail);
    }
}
