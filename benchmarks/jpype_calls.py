"""The Rexx-loop driver's calls from a Python loop through JPype.

Usage: /usr/bin/python3 jpype_calls.py ROUNDS CALLS CLASSPATH [--with-rexx]
Prints one line per case, "name TAB median-ns TAB rounds", the nanoseconds
being those of one call, loop included, like the Rexx-loop driver's. With
--with-rexx (CLASSPATH then holds the library's and the driver's jars, and
the library is on the library path), the end-to-end cases run once more, in
rounds that take turns with the same calls from the driver's Rexx loop in
this same process.
"""
import statistics
import sys
import time

import jpype

JPYPE_SUPPORT_JAR = "/usr/share/java/org.jpype.jar"


def per_call(function, rounds, calls):
    """Median nanoseconds of one call of function over rounds of calls."""
    nanos = []
    for _ in range(rounds):
        start = time.perf_counter_ns()
        for _ in range(calls):
            function()
        nanos.append((time.perf_counter_ns() - start) / calls)
    return statistics.median(nanos)


def main():
    rounds, calls, classpath = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    with_rexx = sys.argv[4:5] == ["--with-rexx"]
    # Debian's JPype keeps its own support classes in a jar of their own.
    paths = classpath.split(":") + [JPYPE_SUPPORT_JAR]
    jpype.startJVM(classpath=paths, convertStrings=False)
    math = jpype.JClass("java.lang.Math")
    items = jpype.JClass("java.util.ArrayList")()
    subject = jpype.JClass("org.telvix.bench.Subject")()
    cases = [
        ("ref_empty_loop", lambda: None, None),
        ("abs", lambda: math.abs(-5), 5),
        ("size", lambda: items.size(), 0),
        ("field", lambda: subject.count, 7),
    ]
    for name, function, answer in cases:
        if answer is not None and function() != answer:
            sys.exit(f"{name}: got {function()!r}, not {answer!r}")
        per_call(function, 5, calls)  # lets the JIT settle first
        print(f"{name}\t{per_call(function, rounds, calls):.1f}\t{rounds}")
    if with_rexx:
        same_process(cases, rounds, calls)


def same_process(cases, rounds, calls):
    """The end-to-end cases once more, a JPype round and a round of the same
    call from a Rexx loop (the driver's, through jniRexxStart, in this
    process's VM) taking turns, so that both meet the machine alike. Prints
    "same_NAME_jpype" and "same_NAME_rexx" lines."""
    driver = jpype.JClass("org.telvix.bench.RexxLoopDriver")
    for name, function, answer in cases:
        if answer is None:
            continue
        for _ in range(5):  # lets the JIT settle first
            per_call(function, 1, calls)
            driver.timeRound(name, calls)
        ours, theirs = [], []
        for r in range(rounds):
            if r % 2:
                ours.append(driver.timeRound(name, calls))
                theirs.append(per_call(function, 1, calls))
            else:
                theirs.append(per_call(function, 1, calls))
                ours.append(driver.timeRound(name, calls))
        print(f"same_{name}_jpype\t{statistics.median(theirs):.1f}\t{rounds}")
        print(f"same_{name}_rexx\t{statistics.median(ours):.1f}\t{rounds}")


if __name__ == "__main__":
    main()
