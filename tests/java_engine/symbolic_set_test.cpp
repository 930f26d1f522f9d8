// Variables set by symbolic name before a script's first clause, under real
// Regina: long tails, long substituted values and long names are set in
// full, and tail substitution works as in an assignment. Regina's own
// symbolic set overruns its heap on such tails (rexx_variable.cpp), so each
// case runs several scripts in a row: the damage showed in a later run too.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/rexx_api.h"
#include "run/run_record.h"
#include "text/jnu.h"

namespace {

using Names = std::vector<std::pair<std::string, std::string>>;

// Passed to SetAll through the unit's untyped state pointer. `names` is borrowed, so the list must
// outlive the run; `refused` gets one return code per name, in list order.
struct Settings {
  const Names *names;
  std::vector<int> refused;
};

// Sets the names in list order, so a tail can use a variable set earlier in the same list.
void SetAll(RunRecord *, void *state) {
  Settings *settings = static_cast<Settings *>(state);
  for (const auto &nv : *settings->names)
    settings->refused.push_back(SetRexxVariableSymbolic(
        nv.first.data(), nv.first.size(), nv.second.data(), nv.second.size()));
}

const RunUnit setUnit = {nullptr, nullptr, SetAll, nullptr,
                         nullptr, 0,       nullptr};

// Returns the script's result, or "rc N" when the run fails, so a failed comparison shows the
// code. The source must return a value, because the result string is read whenever rc is 0.
std::string RunScript(const std::string &source, const Names &names,
                      std::vector<int> *refused = nullptr) {
  RunRecord run;
  InitRunRecord(&run, "symbolic.rex", source.c_str(), source.size());
  Settings settings{&names, {}};
  AddRunUnit(&run, &setUnit, &settings);
  ExecuteRun(&run);
  // Copied here because the result belongs to the run record, which EndRunRecord ends.
  std::string outcome =
      run.rc != 0 ? "rc " + std::to_string(run.rc)
                  : std::string(run.result.strptr, run.result.strlength);
  EndRunRecord(&run);
  if (refused != nullptr) *refused = settings.refused;
  return outcome;
}

TEST(SymbolicSet, LongTailsAndNamesAreSetInFull) {
  const std::string tail1k(1000, 'a');
  const std::string tailMb(1 << 20, 'b');
  const std::string longValue(5000, 'C');
  const std::string longName(3000, 'n');
  struct Case {
    Names names;
    std::string source;
    std::string result;
  };
  // Tails are given in lower case but looked up in upper case, since a symbol's constant parts are
  // uppercased. A substituted value is taken as it is, so `longValue` is already upper case.
  const Case cases[] = {
      {{{"x." + tail1k, "one"}}, "t = copies('A', 1000); return x.t", "one"},
      {{{"m." + std::string(400, 'k'), "map"}},
       "t = copies('K', 400); return m.t",
       "map"},
      {{{"x." + tailMb, "mb"}},
       "t = copies('B', 1048576); return x.t length(x.t)",
       "mb 2"},
      {{{"i", longValue}, {"x.i", "subst"}},
       "t = copies('C', 5000); return x.t",
       "subst"},
      {{{"x." + tail1k + "." + tail1k, "two"}},
       "t = copies('A', 1000); return x.t.t",
       "two"},
      {{{longName, "simple"}}, "return value(copies('N', 3000))", "simple"},
  };
  for (int round = 0; round < 3; ++round)
    for (const Case &c : cases)
      EXPECT_EQ(c.result, RunScript(c.source, c.names))
          << c.names.front().first.substr(0, 40) << " in round " << round;
}

TEST(SymbolicSet, NamesResolveAsInAnAssignment) {
  // Order matters: with i = 3, x.i sets X.3 and s.1.i sets S.1.3, while the unset j stands for its
  // own name, giving X.J. Assigning "s." resets the whole stem, so it comes before s.1.i; s.0 and
  // s.zz then fall back to it.
  const Names names = {{"i", "3"},         {"x.i", "by value"},
                       {"x.j", "by name"}, {"s.", "default"},
                       {"s.1.i", "two"},   {"k", "a.b"},
                       {"x.k", "dotted"},  {"x..2", "empty part"}};
  EXPECT_EQ("by value|by name|default|two|dotted|empty part|default",
            RunScript("return x.3 || '|' || x.J || '|' || s.0 || '|' || s.1.3 "
                      "|| '|' || x.k || '|' || x..2 || '|' || s.zz",
                      names));
}

TEST(SymbolicSet, WhatIsNoSymbolIsRefused) {
  std::vector<int> refused;
  // A refused name does not fail the run: y was never set, so it yields its own name, "Y".
  EXPECT_EQ("Y",
            RunScript("return y", {{"a b", "no"}, {"x.a-b", "no"}, {"", "no"}},
                      &refused));
  EXPECT_EQ((std::vector<int>{1, 1, 1}), refused);
}

}  // namespace
