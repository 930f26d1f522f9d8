"""The pairing rules of benchmarks/README.md, as report.py applies them to
the JSON that Google Benchmark writes."""
import json
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import report  # noqa: E402


def run(name, nanos, label="", aggregate="median", unit="ns", error=False):
    entry = {"name": name + ("_" + aggregate if aggregate else ""), "run_name": name,
             "run_type": "aggregate" if aggregate else "iteration",
             "real_time": nanos, "time_unit": unit}
    if aggregate:
        entry["aggregate_name"] = aggregate
    if label:
        entry["label"] = label
    if error:
        entry["error_occurred"] = True
    return entry


def read(runs):
    with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as out:
        json.dump({"benchmarks": runs}, out)
    try:
        return report.read_native(out.name)
    finally:
        os.unlink(out.name)


class Pairing(unittest.TestCase):
    def pairs(self, runs):
        cases = read(runs)
        return {c["name"]: (report.reference_of(c, cases) or {}).get("name") for c in cases}

    def test_references_by_label_arguments_and_order(self):
        pairs = self.pairs([
            run("ref_raw_jni", 10), run("ref_raw_jni/threads:8", 20),
            run("ref_regina", 5),
            run("BSF", 12), run("BSF/threads:8", 30), run("BSF/threads:4", 25),
            run("loop", 6, label="vs=ref_regina"),
            run("loop/threads:8", 7, label="extra words vs=ref_raw_jni"),
            run("lone/idle:1000", 9, label="vs=ref_regina"),
        ])
        self.assertEqual({
            "ref_raw_jni": "ref_raw_jni",
            "ref_raw_jni/threads:8": "ref_raw_jni/threads:8",
            "ref_regina": "ref_regina",
            "BSF": "ref_raw_jni",
            "BSF/threads:8": "ref_raw_jni/threads:8",
            "BSF/threads:4": "ref_raw_jni",
            "loop": "ref_regina",
            "loop/threads:8": "ref_raw_jni/threads:8",
            "lone/idle:1000": "ref_regina",
        }, pairs)

    def test_a_binary_without_reference_has_no_ratios(self):
        self.assertEqual({"a": None}, self.pairs([run("a", 1)]))

    def test_medians_win_over_single_runs_and_units_become_nanoseconds(self):
        cases = read([
            run("a", 99, aggregate=None), run("a", 2, aggregate="mean"),
            run("a", 3, unit="us"), run("a", 9, aggregate="stddev"),
            run("b", 4, unit="ms", aggregate=None),
            run("c", 1, error=True, aggregate=None),
        ])
        nanos = {c["name"]: c["nanos"] for c in cases}
        self.assertEqual({"a": 3000.0, "b": 4e6, "c": None}, nanos)


class Processes(unittest.TestCase):
    """Ratios are taken between measurements made at the same time: within a
    process, or between the processes of either side that ran back to back."""

    ours = [{"abs": 200.0, "ref_regina_call": 100.0, "ref_empty_loop": 50.0},
            {"abs": 800.0, "ref_regina_call": 200.0, "ref_empty_loop": 100.0},
            {"abs": 300.0, "ref_regina_call": 300.0}]
    theirs = [{"abs": 100.0}, {"abs": 800.0}, {"abs": 100.0}]

    def test_the_nth_processes_of_either_side_make_a_pair(self):
        r = report.ratio_paired(self.ours, self.theirs, "abs", "abs")
        self.assertEqual([1.0, 2.0, 3.0], r.values)
        self.assertEqual(2.0, r.median)
        self.assertEqual("1.00-3.00x", r.spread_text())

    def test_within_a_process_and_only_where_both_ran(self):
        r = report.ratio_within(self.ours, "ref_regina_call", "ref_empty_loop")
        self.assertEqual([2.0, 2.0], r.values)
        self.assertEqual("", report.Ratio([1.5]).spread_text())
        self.assertIsNone(report.ratio_within(self.ours, "abs", "nothing").median)

    def test_the_tables_show_paired_ratios_beside_the_medians(self):
        tables = report.build_tables(self.ours, self.theirs, "", [])
        title, header, rows, _ = tables[0]
        abs_row = dict(zip(header, rows[0]))
        self.assertEqual("300 ns", abs_row["Kelvane, Java first"])
        self.assertEqual("100 ns", abs_row["JPype"])
        self.assertEqual("2.00x", abs_row["ratio"])
        self.assertEqual("1.00-3.00x", abs_row["spread"])
        self.assertEqual("no", abs_row["met"])
        bridge = {row[0]: dict(zip(tables[2][1], row)) for row in tables[2][2]}
        regina = bridge["bare Regina external call : empty Rexx loop"]
        self.assertEqual("2.00x", regina["ratio"])

    def test_rounds_in_one_process_give_a_table_of_their_own(self):
        theirs = [dict(p, same_abs_rexx=a, same_abs_jpype=b)
                  for p, (a, b) in zip(self.theirs, [(90.0, 100.0), (190.0, 200.0),
                                                      (95.0, 100.0)])]
        tables = report.build_tables(self.ours, theirs, "", [])
        title, header, rows, _ = tables[1]
        self.assertIn("one process", title)
        abs_row = dict(zip(header, rows[0]))
        self.assertEqual("0.95x", abs_row["ratio"])
        self.assertEqual("0.90-0.95x", abs_row["spread"])
        self.assertEqual("yes", abs_row["met"])
        # Without such lines there is no such table.
        titles = [t[0] for t in report.build_tables(self.ours, self.theirs, "", [])]
        self.assertFalse(any("one process" in t for t in titles))


if __name__ == "__main__":
    unittest.main()
