"""Puts the performance suite's figures side by side.

Reads the JSON files of the Google Benchmark binaries and the lines of the
Rexx-loop driver, of the JPype script and of the JSR-223 driver, prints one table of medians and
ratios, and writes the Markdown page and its PNG chart. The ratios follow
benchmarks/README.md; nothing here judges a figure, the targets are shown
beside them for the reader.
"""
import argparse
import datetime
import json
import os
import platform
import statistics
import sys

# (label, Kelvane case, JPype case, target ratio, the command layer alone);
# the Kelvane case also runs Rexx first, as "rexx_first_" + its name.
END_TO_END = [
    ("invokeStatic java.lang.Math abs -5", "abs", "abs", 1.0, "java_abs"),
    ("invoke of size on an ArrayList bean", "size", "size", 1.0, "java_size"),
    ("getFieldValue of an int field", "field", "field", 1.5, "java_field"),
]
REXX_FIRST = "rexx_first_"
# The JPype script's lines for a case timed in its own process beside the
# driver's Rexx loop: SAME + case + "_rexx" and SAME + case + "_jpype".
SAME = "same_"

# The Rexx-loop case that costs what every call costs before Java's share.
FLOOR = "bsf_trivial_peer"

# (label, case, reference case, target ratio or None), all from the Rexx loop
BRIDGE = [
    ("BSF, trivial peer : raw 3-string JNI upcall in a Regina function",
     "bsf_trivial_peer", "ref_raw_upcall", 1.15),
    ("abs, manager-bound peer : stand-alone peer", "abs_manager", "abs", 1.1),
    ("size, manager-bound peer : stand-alone peer", "size_manager", "size", 1.1),
    ("getFieldValue, manager-bound peer : stand-alone peer",
     "field_manager", "field", 1.1),
    ("abs, untrusted access policy : full policy", "abs_untrusted", "abs", 1.05),
    ("size, untrusted access policy : full policy", "size_untrusted", "size", 1.05),
    ("getFieldValue, untrusted access policy : full policy",
     "field_untrusted", "field", 1.05),
    ("abs from Java, untrusted access policy : full policy", "java_abs_untrusted",
     "java_abs", 1.05),
    ("abs, restricted interpreter run : plain RexxRun", "abs_run_restricted",
     "abs_run", None),
    ("size, restricted interpreter run : plain RexxRun", "size_run_restricted",
     "size_run", None),
    ("jniRexxStart of \"return 1\" : bare RexxStart", "run_jniRexxStart",
     "ref_RexxStart", 1.1),
    ("bare Regina external call : empty Rexx loop", "ref_regina_call",
     "ref_empty_loop", None),
]

# The layers of a call from a Rexx loop, each case doing a little more than
# the one before it: (label, case).
LAYERS = [
    ("the empty Rexx loop", "ref_empty_loop"),
    ("+ a Regina external call that does nothing", "ref_regina_call"),
    ("+ one JNI upcall of a trivial peer, array made once, nothing read back",
     "ref_jni_call"),
    ("BSF with a trivial peer: + the argument array and the result text", FLOOR),
    ("raw 3-string upcall: the same the lean JNI way, new strings every call",
     "ref_raw_upcall"),
]

UNIT_NANOS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}

# The JSR-223 driver's cases: "jsr223_" + case + "_" + engine for each
# engine, Kelvane's being "rexx".
JSR = "jsr223_"
JSR_ENGINES = [("rexx", "Kelvane"), ("rhino", "Rhino"), ("jython", "Jython"),
               ("groovy", "Groovy")]
# (label, case, what it is compared with, target): the comparison is a peer
# engine's run of the same case in the same process, a case of the driver
# ("jsr223_..."), or a case of the Rexx loops ("rexx:..."), taken from the
# Rexx-loop processes.
JSR_CASES = [
    ("CompiledScript.eval of a trivial script", "compiled", "jython", 1.0),
    ("CompiledScript.eval of a trivial script : bare RexxStart of the image",
     "compiled", JSR + "ref_image_RexxStart", 1.5),
    ("the same with 5 bindings read (a+b+c+d+e)", "bindings", "jython", 1.0),
    ("eval of a source seen before", "eval_again", "groovy", 1.0),
    ("a Java static call (Math.abs(-5)) in the script's loop, per call",
     "java_call", "jython", 1.5),
    ("the same : the same call from a Rexx-first loop", "java_call",
     "rexx:" + REXX_FIRST + "abs", 1.0),
    ("engine found and first eval, in a fresh VM", "startup", "rhino", 0.3),
]
# (label, case, reference, target) of the driver's own references.
JSR_REFERENCES = [
    ("BSFManager.eval of \"return 1\" : jniRexxStart", JSR + "bsf_eval",
     JSR + "jniRexxStart", 1.2),
]


def read_processes(paths):
    """[{case: median ns}] from files of "name TAB median-ns TAB rounds",
    one file a process, in the order given."""
    processes = []
    for path in paths:
        figures = {}
        with open(path, encoding="utf-8") as lines:
            for line in lines:
                fields = line.rstrip("\n").split("\t")
                if len(fields) == 3:
                    figures[fields[0]] = float(fields[1])
        processes.append(figures)
    return processes


def medians(processes):
    """{case: the median of the processes' medians}, in the order the cases
    first appear."""
    figures = {}
    for process in processes:
        for name, value in process.items():
            figures.setdefault(name, []).append(value)
    return {name: statistics.median(values) for name, values in figures.items()}


class Ratio:
    """A ratio taken in each of several pairs of measurements that ran at the
    same time, as their median and spread (lowest and highest)."""

    def __init__(self, values):
        self.values = sorted(values)
        self.median = statistics.median(self.values) if self.values else None

    def spread_text(self):
        if len(self.values) < 2:
            return ""
        return f"{self.values[0]:.2f}-{self.values[-1]:.2f}x"


def ratio_within(processes, case, reference):
    """case : reference in each process that measured both, side by side."""
    return Ratio([p[case] / p[reference] for p in processes
                  if p.get(case) and p.get(reference)])


def ratio_paired(ours, theirs, case, their_case):
    """Our case : their case, process by process: the suite runs the n-th
    process of each side back to back, so each pair met the machine in the
    same state."""
    return Ratio([a[case] / b[their_case] for a, b in zip(ours, theirs)
                  if a.get(case) and b.get(their_case)])


def read_native(path):
    """The cases of one Google Benchmark JSON file, in their order, as
    dicts with name, function, arguments, label, nanos (None if failed)."""
    with open(path, encoding="utf-8") as source:
        runs = json.load(source).get("benchmarks", [])
    cases = {}
    for run in runs:
        name = run.get("run_name", run["name"])
        aggregate = run.get("run_type") == "aggregate"
        if aggregate and run.get("aggregate_name") != "median":
            continue
        known = cases.get(name)
        # A median, when repetitions made one, wins over a single run.
        if known is not None and known["median"] and not aggregate:
            continue
        failed = run.get("error_occurred", False)
        nanos = None if failed else run["real_time"] * UNIT_NANOS[run["time_unit"]]
        function, _, arguments = name.partition("/")
        cases[name] = {"name": name, "function": function, "arguments": arguments,
                       "label": run.get("label", ""), "nanos": nanos,
                       "median": aggregate}
    return list(cases.values())


def reference_of(case, cases):
    """The reference case that `case` is compared with, or None. A
    reference is its own."""
    if case["function"].startswith("ref_"):
        return case
    references = [c for c in cases if c["function"].startswith("ref_")]
    if not references:
        return None
    wanted = None
    for word in case["label"].split():
        if word.startswith("vs="):
            wanted = word[3:]
    function = wanted if wanted else references[0]["function"]
    same = [c for c in references if c["function"] == function]
    for candidate in same:
        if candidate["arguments"] == case["arguments"]:
            return candidate
    for candidate in same:
        if not candidate["arguments"]:
            return candidate
    return same[0] if same else None


def ratio(value, base):
    if value is None or base is None or base <= 0:
        return None
    return value / base


def nanos_text(value):
    return "failed" if value is None else f"{value:,.0f} ns" if value >= 100 \
        else f"{value:,.1f} ns"


def ratio_text(value):
    return "" if value is None else f"{value:.2f}x"


def met_text(value, target):
    if value is None or target is None:
        return ""
    return "yes" if value <= target else "no"


def jsr_ratio(case, against, jsr_processes, rexx_processes):
    """Kelvane's run of a JSR-223 case against what JSR_CASES names."""
    ours = JSR + case + "_rexx"
    if against.startswith("rexx:"):
        return ratio_paired(jsr_processes, rexx_processes, ours, against[5:])
    if against.startswith(JSR):
        return ratio_within(jsr_processes, ours, against)
    return ratio_within(jsr_processes, ours, JSR + case + "_" + against)


def jsr_table(jsr_processes, rexx_processes, note):
    """The javax.script engine beside the other JSR-223 engines."""
    jsr = medians(jsr_processes)
    rexx = medians(rexx_processes)
    rows = []
    for label, case, against, target in JSR_CASES:
        r = jsr_ratio(case, against, jsr_processes, rexx_processes)
        if against.startswith("rexx:"):
            compared, base = "Kelvane, Rexx first", rexx.get(against[5:])
        elif against.startswith(JSR):
            compared, base = "bare RexxStart", jsr.get(against)
        else:
            compared = dict(JSR_ENGINES)[against]
            base = None
        cells = [nanos_text(jsr.get(JSR + case + "_" + e)) if JSR + case + "_" + e in jsr
                 else "" for e, _ in JSR_ENGINES]
        rows.append([label] + cells + [compared + ("" if base is None else f" ({nanos_text(base)})"),
                     ratio_text(r.median), r.spread_text(), f"{target:.2f}x",
                     met_text(r.median, target)])
    for label, case, reference, target in JSR_REFERENCES:
        r = ratio_within(jsr_processes, case, reference)
        rows.append([label, nanos_text(jsr.get(case)), "", "", "",
                     f"jniRexxStart ({nanos_text(jsr.get(reference))})",
                     ratio_text(r.median), r.spread_text(), f"{target:.2f}x",
                     met_text(r.median, target)])
    return ("Kelvane's javax.script engine beside Rhino, Jython and Groovy",
            ["case (one run, or one call of the loop)"] + [n for _, n in JSR_ENGINES]
            + ["compared with", "ratio", "spread", "target", "met"], rows,
            "One VM runs every engine, the rounds of all engines and cases taking "
            "turns; a ratio is taken in each process and its median over the "
            "processes is shown with their lowest and highest. The start is timed "
            "in a fresh VM per engine with only that engine's jar beside Kelvane's, "
            "the engines of a process one after another; "
            "the call from a Rexx-first loop comes from the Rexx-loop processes, "
            "paired by their order. A bare RexxStart runs in an interpreter as "
            "Regina makes it, on a thread where Kelvane never runs. " + note)


def build_tables(processes, jpype_processes, jpype_note, native, jsr_processes=None,
                 jsr_note=""):
    """The tables as (title, header, rows, note) with rows of strings.
    `processes` and `jpype_processes` hold each process's medians, the n-th
    of each having run back to back."""
    rexx = medians(processes)
    jpype = medians(jpype_processes) if jpype_processes else None
    tables = []
    if jsr_processes:
        tables.append(jsr_table(jsr_processes, processes, jsr_note))
    rows = []
    for label, ours, theirs, target, _ in END_TO_END:
        mine, other = rexx.get(ours), jpype.get(theirs) if jpype else None
        first = rexx.get(REXX_FIRST + ours)
        if jpype:
            r = ratio_paired(processes, jpype_processes, ours, theirs)
            r_first = ratio_paired(processes, jpype_processes, REXX_FIRST + ours, theirs)
        else:
            r = r_first = Ratio([])
        rows.append([label, nanos_text(mine), nanos_text(first),
                     nanos_text(other) if jpype else "not run",
                     ratio_text(r.median), r.spread_text(),
                     ratio_text(r_first.median), r_first.spread_text(),
                     f"{target:.2f}x", met_text(r.median, target),
                     met_text(r_first.median, target)])
    tables.append(("End-to-end calls: Kelvane from a Rexx loop, JPype from a Python loop",
                   ["call", "Kelvane, Java first", "Kelvane, Rexx first", "JPype",
                    "ratio", "spread", "ratio, Rexx first", "spread, Rexx first",
                    "target", "met", "met, Rexx first"],
                   rows,
                   "Java first: a Java program runs the Rexx loop through jniRexxStart "
                   "(the driver). Rexx first: regina runs a program that starts the VM "
                   "with BsfLoadJava (rexx_first.rex). The times are medians over the "
                   "processes; a ratio is the median of the ratios of the pairs of "
                   "processes that ran back to back, the spread their lowest and "
                   "highest. " + jpype_note))

    if jpype and any(SAME + ours + "_rexx" in jpype for _, ours, _, _, _ in END_TO_END):
        rows = []
        for label, ours, theirs, target, _ in END_TO_END:
            mine, other = SAME + ours + "_rexx", SAME + theirs + "_jpype"
            r = ratio_within(jpype_processes, mine, other)
            rows.append([label, nanos_text(jpype.get(mine)), nanos_text(jpype.get(other)),
                         ratio_text(r.median), r.spread_text(), f"{target:.2f}x",
                         met_text(r.median, target)])
        tables.append(("End-to-end calls in one process: the Rexx loop's rounds and "
                       "JPype's taking turns",
                       ["call", "Kelvane, Java first", "JPype", "ratio", "spread",
                        "target", "met"], rows,
                       "The JPype script's VM also runs the driver's Rexx loops through "
                       "jniRexxStart, a round of either taking turns with the other's, so "
                       "that both meet the machine in the same state; a ratio is taken in "
                       "each process, its median over the processes is shown with their "
                       "lowest and highest."))

    rows = []
    floor = rexx.get(FLOOR)
    for label, ours, _, _, alone in END_TO_END:
        total = rexx.get(ours)
        # Taken within each process, like the ratios.
        differences = [p[ours] - p[FLOOR] for p in processes
                       if p.get(ours) is not None and p.get(FLOOR) is not None]
        above = statistics.median(differences) if differences else None
        rows.append([label, nanos_text(total), nanos_text(floor), nanos_text(above),
                     nanos_text(rexx.get(alone))])
    tables.append(("Where the time of a call goes",
                   ["call", "Rexx loop", "floor: BSF with a trivial peer",
                    "above the floor", "command layer alone, from Java"], rows,
                   "The floor is the Rexx loop, the Regina external call and the JNI "
                   "round trip of a BSF call whose Java side returns at once; what lies "
                   "above it is taken within each process (median). The last "
                   "column is javaCallBSF called from a Java loop, where the JIT can "
                   "inline across the call; it is a lower bound of Java's share."))

    rows = []
    for label, case, reference, target in BRIDGE:
        value, base = rexx.get(case), rexx.get(reference)
        r = ratio_within(processes, case, reference)
        rows.append([label, nanos_text(value), nanos_text(base), ratio_text(r.median),
                     r.spread_text(), "" if target is None else f"{target:.2f}x",
                     met_text(r.median, target)])
    tables.append(("The bridge, the peers and a script run, against their references",
                   ["comparison", "case", "reference", "ratio", "spread", "target", "met"],
                   rows, "A ratio is taken within each process, whose cases take turns "
                   "round by round, and the median of those is shown with their lowest "
                   "and highest."))

    rows = [[label, nanos_text(rexx.get(case))] for label, case in LAYERS]
    tables.append(("The layers of the floor, from a Rexx loop", ["what a call does", "per call"],
                   rows, "JPype's whole calls, from a Python loop, are in the first table."))

    rows = [[name, nanos_text(value), nanos_text(jpype.get(name)) if jpype and name in jpype else ""]
            for name, value in rexx.items()]
    tables.append(("Every case of the driver (one call, loop included; one run of a script "
                   "for the last two)",
                   ["case", "Rexx loop", "JPype"], rows, None))

    for binary, cases in native:
        rows = []
        for case in cases:
            reference = reference_of(case, cases)
            base = reference["nanos"] if reference else None
            rows.append([case["name"], nanos_text(case["nanos"]),
                         reference["name"] if reference else "",
                         ratio_text(ratio(case["nanos"], base))])
        tables.append((f"Native: {binary}", ["case", "median", "reference", "ratio"],
                       rows, None))
    return tables


def print_tables(tables):
    for title, header, rows, note in tables:
        widths = [max(len(str(row[i])) for row in [header] + rows)
                  for i in range(len(header))]
        print(f"\n{title}")
        for row in [header] + rows:
            print("  ".join(str(cell).ljust(widths[i]) for i, cell in enumerate(row)).rstrip())
        if note:
            print(f"({note})")


def markdown(tables, chart_name, chart_note, setting):
    lines = ["# Performance", "",
             "Generated by `scripts/run-benchmarks.sh`; do not edit by hand, "
             "run the suite again instead.", "",
             setting, "",
             "Figures are medians. A ratio divides a case by its reference "
             "measured at the same time: within one process, or in the process "
             "of the other side that ran right before or after it; the notes "
             "under each table say which. The targets are printed beside the "
             "ratios; no test judges a figure. The rules for the references "
             "are in `benchmarks/README.md`.", ""]
    if chart_name:
        lines += [f"![Medians and ratios]({chart_name})", ""]
    elif chart_note:
        lines += [f"(No chart: {chart_note}.)", ""]
    for title, header, rows, note in tables:
        lines += [f"## {title}", "", "| " + " | ".join(header) + " |",
                  "|" + "---|" * len(header)]
        lines += ["| " + " | ".join(str(cell).replace("|", "\\|") for cell in row) + " |"
                  for row in rows]
        if note:
            lines += ["", note]
        lines.append("")
    return "\n".join(lines)


def draw_chart(path, processes, jpype_processes, jsr_processes=None):
    """Two panels: end-to-end medians beside JPype's, and every ratio beside
    its target."""
    rexx = medians(processes)
    jpype = medians(jpype_processes) if jpype_processes else None
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    figure, (left, right) = plt.subplots(1, 2, figsize=(14, 5.4))
    labels = [ours for _, ours, _, _, _ in END_TO_END]
    positions = range(len(labels))
    # Kelvane's bars stack the floor that every call pays and the rest.
    floor = rexx.get(FLOOR, 0)
    width = 0.27
    left.bar([p - width for p in positions], [floor for _ in labels], width,
             color="tab:gray", label="Kelvane: floor (BSF with a trivial peer)")
    left.bar([p - width for p in positions],
             [max(rexx.get(c, 0) - floor, 0) for c in labels], width, bottom=floor,
             color="tab:blue", label="Kelvane, Java first: the rest")
    left.bar(list(positions), [rexx.get(REXX_FIRST + c, 0) for c in labels], width,
             color="tab:cyan", label="Kelvane, Rexx first")
    if jpype:
        left.bar([p + width for p in positions],
                 [jpype.get(c, 0) for _, _, c, _, _ in END_TO_END], width,
                 color="tab:orange", label="JPype (Python loop)")
    left.set_xticks(list(positions), ["invokeStatic abs", "invoke size", "getFieldValue"])
    left.set_ylabel("ns per call (median)")
    left.set_title("End-to-end calls")
    left.legend()

    # Each ratio with its spread, drawn as a whisker.
    names, ratios, targets = [], [], []

    def add(name, r, target):
        if r.median is not None:
            names.append(name)
            ratios.append(r)
            targets.append(target)

    for label, ours, theirs, target, _ in END_TO_END:
        for case in (ours, REXX_FIRST + ours):
            add(f"{case} : JPype",
                ratio_paired(processes, jpype_processes or [], case, theirs), target)
        add(f"{ours} : JPype, same process",
            ratio_within(jpype_processes or [], SAME + ours + "_rexx",
                         SAME + theirs + "_jpype"), target)
    for label, case, reference, target in BRIDGE:
        if target is not None:
            add(f"{case} : {reference}", ratio_within(processes, case, reference), target)
    for label, case, against, target in JSR_CASES:
        add(f"javax.script {case} : {against.split(':')[-1].replace(JSR, '')}",
            jsr_ratio(case, against, jsr_processes or [], processes), target)
    for label, case, reference, target in JSR_REFERENCES:
        add(f"{case.replace(JSR, '')} : {reference.replace(JSR, '')}",
            ratio_within(jsr_processes or [], case, reference), target)
    values = [r.median for r in ratios]
    whiskers = [[r.median - r.values[0] for r in ratios],
                [r.values[-1] - r.median for r in ratios]]
    rows = range(len(names))
    right.barh(list(rows), values, xerr=whiskers, ecolor="black", capsize=3,
               color=["tab:green" if v <= t else "tab:red"
                      for v, t in zip(values, targets)])
    right.scatter(targets, list(rows), marker="|", s=300, color="black", label="target")
    right.set_yticks(list(rows), names)
    right.invert_yaxis()
    right.set_xscale("log")
    lows = [r.values[0] for r in ratios]
    highs = [r.values[-1] for r in ratios]
    ticks = [t for t in (0.25, 0.5, 0.75, 1, 1.5, 2, 3, 5, 10, 20, 50, 100)
             if min(lows + targets) / 1.5 <= t <= max(highs + targets) * 1.5]
    right.set_xticks(ticks, [f"{t:g}x" for t in ticks])
    right.minorticks_off()
    right.set_xlabel("ratio (median, whiskers: lowest and highest), on a log scale; "
                     "lower is better")
    right.set_title("Ratios against references")
    right.legend()
    figure.tight_layout()
    figure.savefig(path, dpi=100)
    plt.close(figure)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--native", nargs="*", default=[],
                        help="JSON files of the benchmark binaries")
    parser.add_argument("--rexx", nargs="+", required=True,
                        help="the Rexx loops' lines, a file per process")
    parser.add_argument("--jpype", nargs="*",
                        help="the JPype script's lines, likewise; the n-th ran "
                             "right after the n-th of --rexx")
    parser.add_argument("--jpype-note", default="", help="why JPype did not run")
    parser.add_argument("--jsr223", nargs="*", default=[],
                        help="the JSR-223 driver's lines, a file per process")
    parser.add_argument("--jsr223-note", default="", help="which peers were left out")
    parser.add_argument("--markdown", required=True, help="the page to write")
    parser.add_argument("--chart", help="the PNG to write beside the page")
    parser.add_argument("--setting", default="", help="a line about the run")
    options = parser.parse_args()

    rexx = read_processes(options.rexx)
    jpype = read_processes(options.jpype) if options.jpype else None
    native = [(os.path.basename(path).rsplit(".", 1)[0], read_native(path))
              for path in options.native]
    jsr = [p for p in read_processes(options.jsr223) if p]
    tables = build_tables(rexx, jpype, options.jpype_note, native, jsr, options.jsr223_note)
    print_tables(tables)

    chart_name, chart_note = None, ""
    if options.chart:
        try:
            draw_chart(options.chart, rexx, jpype, jsr)
            chart_name = os.path.basename(options.chart)
        except ImportError:
            chart_note = "python3-matplotlib is not installed"
            print(f"(no chart: {chart_note})", file=sys.stderr)
    setting = options.setting or (
        f"Run on {datetime.date.today().isoformat()}, {platform.machine()}, "
        f"{os.cpu_count()} cores.")
    with open(options.markdown, "w", encoding="utf-8") as page:
        page.write(markdown(tables, chart_name, chart_note, setting))


if __name__ == "__main__":
    main()
