#include "rexx_scripts.h"

#include <algorithm>
#include <cstdio>

#include "stress.h"

namespace {

// The program's fixed parts. Every clause that changes `held` does so in
// one clause, so that a halt, taken only between clauses, never leaves it
// behind the thread's real attachments.
const char kHead[] =
    "calls = 0; fails = 0; firstFail = ''\n"
    "parse arg rootTid, held, peers\n"
    "signal on halt name Halted\n"
    "signal on syntax name Failed\n"
    "tid = BsfGetTID(); invokedBy = 2\n"
    "notAttached = 'Thread ['tid'] is not attached to the existing JVM (Java"
    " Virtual Machine), aborting ...'\n";

// Try runs one call given as the text of a CALL instruction, leaves its
// result in tryResult ('' for none) and checks it by its kind. Calls of
// BSF, whose outcome depends on the attachment:
//   E  works and gives the value of the variable named by the second argument
//   F  fails in Java (a BSFException)
//   M  works, or fails in Java
//   N  as E, but may fail with a halt of a script that Java ran within it
// On a thread that holds no attachment each of them fails with the
// not-attached message. Calls of the other functions:
//   e  works and gives the value named
//   x  is refused with error 40
//   a  works, or is refused with error 40
// Not a procedure, so that BSF_ERROR_MESSAGE and the stems of the queries
// land among the program's variables.
const char kTail[] =
    "Halted: exit 'halted' held fails firstFail\n"
    "Failed: exit 'error' rc held fails firstFail\n"
    "Fail: fails = fails + 1; if fails = 1 then firstFail = arg(1); return\n"
    "Peer: if words(peers) = 0 then return 0\n"
    "  return word(peers, arg(1) // words(peers) + 1)\n"
    "Deep: if arg(1) > 0 then call Deep arg(1) - 1; else x = 1 / 0; return\n"
    "Try:\n"
    "  parse arg tryKind, tryExpected, tryCall\n"
    "  calls = calls + 1\n"
    "  BSF_ERROR_MESSAGE = ''\n"
    "  drop result; tryResult = ''\n"
    "  signal on syntax name TryFailed\n"
    "  interpret 'call' tryCall\n"
    "  if symbol('RESULT') == 'VAR' then tryResult = result\n"
    "  if pos(tryKind, 'EFMN') = 0 then do\n"
    "    if tryKind == 'x' then call Fail 'no error 40:' tryCall\n"
    "    else if tryKind == 'e' then if result \\== value(tryExpected) then\n"
    "      call Fail 'wrong result' left(c2x(result), 80) 'of' tryCall\n"
    "    return\n"
    "  end\n"
    "  if held = 0 then call Fail 'worked unattached:' tryCall\n"
    "  else if tryKind == 'F' then call Fail 'worked:' tryCall\n"
    "  else if pos(tryKind, 'EN') > 0 then if result \\== value(tryExpected) "
    "then\n"
    "    call Fail 'wrong result' left(c2x(result), 80) 'of' tryCall\n"
    "  return\n"
    "TryFailed:\n"
    "  if rc \\= 40 then do; call Fail 'error' rc 'from' tryCall; return; end\n"
    "  if pos(tryKind, 'EFMN') = 0 then do\n"
    "    if tryKind == 'e' then call Fail 'error 40 from' tryCall\n"
    "    return\n"
    "  end\n"
    "  if held = 0 then do\n"
    "    if BSF_ERROR_MESSAGE \\== notAttached then\n"
    "      call Fail 'not the unattached message:' left(BSF_ERROR_MESSAGE, "
    "200)\n"
    "    return\n"
    "  end\n"
    "  if tryKind == 'E' | (tryKind == 'N' & pos('Error 4 running', "
    "BSF_ERROR_MESSAGE) = 0)"
    " then\n"
    "    call Fail 'failed:' tryCall left(BSF_ERROR_MESSAGE, 200)\n"
    "  else if left(BSF_ERROR_MESSAGE, 28) \\== 'org.apache.bsf.BSFException:'"
    " then\n"
    "    call Fail 'message' left(BSF_ERROR_MESSAGE, 200) 'from' tryCall\n"
    "  return\n";

// Texts that have tripped conversions before: numbers of every shape, the
// format directive, and UTF-8 that is cut, overlong, a surrogate, beyond
// U+10FFFF, or holds a NUL.
const std::string kPieces[] = {
    "",
    "0",
    "1",
    "-1",
    "1e3",
    " 7 ",
    "true",
    "null",
    "%s",
    "%",
    "abc",
    "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
    "\xC3",
    "\xED\xA0\x80",
    "\xF4\x90\x80\x80",
    "\xC0\x80",
    std::string("a\0b", 3),
    "\xFF\xFE",
    "\xE2\x82",
    "\x80",
    "\n",
    "'\"",
};

const char *const kCommands[] = {
    "registerBean", "unregisterBean", "lookupBean",    "invoke",
    "invokeStatic", "getFieldValue",  "setFieldValue", "getStaticValue",
    "releaseBean",  "beginScope",     "endScope",      "classForName",
    "newArray",     "arrayGet",       "arrayPut",      "arrayLength",
    "iterator",     "lastException",  "INVOKE",        "invokestatic",
};

// Runtime errors with their numbers, raised where the program is then.
struct PlannedError {
  const char *clause;
  int number;
};
const PlannedError kRuntimeErrors[] = {
    {"x = 1 / 0", 42},          {"x = 'a' + 1", 41},  {"interpret 'x = ('", 36},
    {"signal NoSuchLabel", 16}, {"x = abs('q')", 40}, {"numeric digits 0", 33},
    {"call Deep 9", 42},
};
// Errors found while the program is parsed: it runs no clause.
const PlannedError kParseErrors[] = {
    {"do", 14},     {"end", 10},         {"x = 'cut", 6},
    {"y = (1", 36}, {"if then nop", 64},
};

std::string Hex(const std::string &bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

// A Rexx expression whose value is exactly `bytes`.
std::string Literal(const std::string &bytes) {
  bool plain = std::all_of(bytes.begin(), bytes.end(), [](char c) {
    return c >= ' ' && c <= '~' && c != '\'' && c != '"';
  });
  if (plain) return "'" + bytes + "'";
  return "x2c('" + Hex(bytes) + "')";
}

class ScriptWriter {
 public:
  ScriptWriter(std::mt19937_64 &random, bool rootThread, bool nestedRuns)
      : random_(random), root_(rootThread), nested_(nestedRuns) {}

  // A new variable with a random value; returns its name.
  std::string Value() {
    std::string expression;
    switch (Pick(random_, 10)) {
      case 0:
      case 1:
      case 2: {
        std::string bytes(static_cast<size_t>(Pick(random_, 17)), '\0');
        for (char &c : bytes) c = static_cast<char>(Pick(random_, 256));
        expression = Literal(bytes);
        break;
      }
      case 3:
      case 4:
      case 5:
        expression = Literal(PickPiece());
        break;
      case 6: {
        // Up to 64 KB, past the 256 bytes of the interpreter's result buffer.
        std::string piece = PickPiece();
        if (piece.empty()) piece = "z";
        size_t most = 65536 / piece.size();
        expression = "copies(" + Literal(piece) + ", " +
                     std::to_string(1 + random_() % most) + ")";
        break;
      }
      default:
        expression = "'w" + std::to_string(Pick(random_, 1000)) + "'";
    }
    return Assign(expression);
  }

  std::string Assign(const std::string &expression) {
    std::string name = "v." + std::to_string(++values_);
    body_ += name + " = " + expression + "\n";
    return name;
  }

  void Try(char kind, const std::string &expected, const std::string &call) {
    body_ += "call Try '" + std::string(1, kind) + "', '" + expected + "', \"" +
             call + "\"\n";
  }

  void Line(const std::string &clause) { body_ += clause + "\n"; }

  // One random statement.
  void Statement(const std::string &bean) {
    int choice = Pick(random_, root_ ? 90 : 100);
    if (choice < 14) {
      std::string v = Value();
      Try('E', v, "BSF 'invokeStatic', 'java.util.Objects', 'toString', " + v);
    } else if (choice < 22) {
      ManyArguments();
    } else if (choice < 26) {
      int a = Pick(random_, 2001) - 1000, b = Pick(random_, 2001) - 1000;
      std::string expected = Assign("'" + std::to_string(std::max(a, b)) + "'");
      Try('E', expected,
          "BSF 'invokeStatic', 'java.lang.Math', 'max', " + std::to_string(a) +
              ", " + std::to_string(b));
    } else if (choice < 29) {
      Try('E', Assign("'2147483647'"),
          "BSF 'getStaticValue', 'java.lang.Integer', 'MAX_VALUE'");
    } else if (choice < 36) {
      const char *calls[] = {"'add', ", "'contains', ", "'size'", "'remove', "};
      int which = Pick(random_, 4);
      std::string call = std::string("BSF 'invoke', 'shared', ") + calls[which];
      if (which != 2) call += Value();
      Try('M', "", call);
    } else if (choice < 46) {
      BeanLife(bean);
    } else if (choice < 50) {
      Try('M', "",
          "BSF 'invokeStatic', 'java.lang.Thread', 'sleep', " +
              std::to_string(Pick(random_, 4)));
    } else if (choice < 54) {
      Try('F', "",
          "BSF " + Literal("no" + RandomBytes(6)) +
              ArgumentList(Pick(random_, 8)));
    } else if (choice < 56) {
      Try('F', "", Pick(random_, 2) ? "BSF" : "BSF , 'invoke'");
    } else if (choice < 66) {
      Try('M', "",
          std::string("BSF ") + Literal(kCommands[Pick(random_, 20)]) +
              ArgumentList(Pick(random_, 40)));
    } else if (choice < 70) {
      const char *calls[] = {
          "BSF 'lastException'", "BSF 'beginScope'", "BSF 'endScope'",
          "BSF 'invokeStatic', 'java.lang.Integer', 'parseInt', "};
      int which = Pick(random_, 4);
      Try('M', "", calls[which] + (which == 3 ? Value() : std::string()));
    } else if (choice < 80) {
      OtherFunction();
    } else if (choice < 86) {
      Line("s = ''; do i = 1 to " + std::to_string(Pick(random_, 2000)) +
           "; s = right(s || i, 40); end");
    } else if (choice < 90) {
      if (nested_ && !root_) {
        NestedRun();
      } else {
        Try('M', "", "BSF 'classForName', " + Value());
      }
    } else if (choice < 96) {
      // Attach to the thread that created the VM, to another thread (which
      // may have ended, or be unattached), to this thread, or to no thread.
      // Every context is then under the one root, so that an attachment
      // always adds one. Not so while another thread runs a nested script,
      // whose root is of its own: with nested runs, no other thread is named.
      const char *targets[] = {"rootTid", "Peer(?)",
                               "0",       "'abc'",
                               "'-1'",    "'99999999999999999999999'",
                               "' +7x'"};
      std::string target = targets[Pick(random_, 7)];
      if (target == "Peer(?)")
        target = nested_ ? "rootTid"
                         : "Peer(" + std::to_string(Pick(random_, 64)) + ")";
      if (Pick(random_, 3) != 0) target = "rootTid";
      Line("held = held + BsfAttachToTID(" + target + ")");
    } else {
      // BsfDetach answers 1 exactly when it gave back the last attachment;
      // a wrong answer puts `held` off by far more than any count.
      Line("held = max(held - 1, 0) + 1000 * (BsfDetach() \\= (held = 1))");
    }
  }

  std::string Text() const { return body_; }

 private:
  std::string PickPiece() {
    return kPieces[Pick(random_, sizeof kPieces / sizeof kPieces[0])];
  }

  std::string RandomBytes(int most) {
    std::string bytes(static_cast<size_t>(Pick(random_, most + 1)), '\0');
    for (char &c : bytes) c = static_cast<char>(Pick(random_, 256));
    return bytes;
  }

  // ", a, , c": `count` arguments, some of them omitted, but not the last:
  // a comma at the end of the clause would continue it.
  std::string ArgumentList(int count) {
    std::string list;
    for (int i = 0; i < count; ++i)
      list += i + 1 < count && Pick(random_, 6) == 0 ? ", " : ", " + Value();
    return list;
  }

  // String.format with up to 36 values: 40 arguments to BSF. An omitted
  // value reaches Java as null.
  void ManyArguments() {
    int count = Pick(random_, 37);
    std::string call = "BSF 'invokeStatic', 'java.lang.String', 'format', " +
                       Assign("copies('%s', " + std::to_string(count) + ")");
    std::string expected = "''";
    for (int i = 0; i < count; ++i) {
      if (i + 1 < count && Pick(random_, 5) == 0) {
        call += ", ";
        expected += " || 'null'";
      } else {
        std::string v = Value();
        call += ", " + v;
        expected += " || " + v;
      }
    }
    Try('E', Assign(expected), call);
  }

  // A bean of the program's own: registered, used, released.
  void BeanLife(const std::string &bean) {
    std::string name = Assign("'" + bean + std::to_string(++beans_) + "'");
    const char *classes[] = {"java.lang.StringBuilder", "java.util.ArrayList",
                             "java.util.HashMap"};
    Try('E', name,
        "BSF 'registerBean', " + name + ", '" + classes[Pick(random_, 3)] +
            "'");
    for (int i = Pick(random_, 4); i > 0; --i) {
      const char *members[] = {"'append', ", "'add', ",  "'toString'",
                               "'size'",     "'length'", "'put', "};
      int which = Pick(random_, 6);
      std::string call = "BSF 'invoke', " + name + ", " + members[which];
      if (which == 5) call += Value() + ", ";
      if (which < 2 || which == 5) call += Value();
      Try('M', "", call);
    }
    if (Pick(random_, 4) != 0)
      Try('M', "",
          std::string("BSF ") +
              (Pick(random_, 2) ? "'releaseBean', " : "'unregisterBean', ") +
              name);
  }

  // The other functions, by weight; those whose refusal writes a line to
  // standard error come seldom.
  void OtherFunction() {
    struct Call {
      int weight;
      char kind;
      const char *expected;
      const char *call;
    };
    static const Call calls[] = {
        {1, 'x', "", "BsfDetach 'x'"},
        {1, 'x', "", "BsfAttachToTID ''"},
        {1, 'x', "", "BsfLoadFuncs"},
        {3, 'x', "", "BsfLoadJava"},
        {4, 'e', "invokedBy", "BsfInvokedBy"},
        {4, 'e', "tid", "BsfGetTID"},
        {3, 'a', "", "BsfVersion"},
        {4, 'a', "", "BsfQueryRegisteredFunctions 'q.'"},
        {4, 'a', "", "BsfQueryAllFunctions 'q.'"},
        {5, 'a', "", "BsfShowErrorMessage"},
    };
    int pick = Pick(random_, 30);
    for (const Call &call : calls) {
      pick -= call.weight;
      if (pick < 0) return Try(call.kind, call.expected, call.call);
    }
  }

  // A routine behind a Java interface, which gets the method's name and
  // then its arguments: Java runs it nested in the BSF call. A halt that
  // reaches the thread meanwhile halts the nested script. Nesting is
  // refused on a thread that other threads are attached through, as the
  // thread that created the VM mostly is.
  void NestedRun() {
    std::string proxy = Assign("''");
    std::string v = Value();
    Line(
        "call Try 'M', '', \"BSF 'createProxy', 'source', 'return arg(2) || "
        "''!''', "
        "'java.util.function.Function'\"; " +
        proxy + " = tryResult");
    Try(root_ ? 'M' : 'N', Assign(v + " || '!'"),
        "BSF 'invoke', " + proxy + ", 'apply', " + v);
  }

  std::mt19937_64 &random_;
  bool root_;
  bool nested_;
  std::string body_;
  int values_ = 0;
  int beans_ = 0;
};

}  // namespace

RexxStep MakeRexxStep(std::mt19937_64 &random, const std::string &beanPrefix,
                      const RexxStepShape &shape) {
  RexxStep step;
  step.plannedError = 0;
  step.parseError = false;
  ScriptWriter writer(random, shape.rootThread, shape.nestedRuns);

  // The random arguments, checked first. The last one is always there:
  // Regina drops omitted arguments at the end.
  int extra = Pick(random, 6);
  for (int i = 0; i < extra; ++i) {
    ScriptArgument argument{i + 1 < extra && Pick(random, 4) == 0, ""};
    if (!argument.omitted) {
      argument.bytes.resize(static_cast<size_t>(Pick(random, 20)));
      for (char &c : argument.bytes) c = static_cast<char>(Pick(random, 256));
    }
    step.arguments.push_back(argument);
  }
  std::string checks = "if arg() \\= " + std::to_string(3 + extra) +
                       " then call Fail 'arg() is' arg()\n";
  for (int i = 0; i < extra; ++i) {
    std::string index = std::to_string(4 + i);
    if (step.arguments[i].omitted)
      checks += "if arg(" + index + ", 'E') then call Fail 'argument " + index +
                " is there'\n";
    else
      checks += "if arg(" + index +
                ") \\== " + Literal(step.arguments[i].bytes) +
                " then call Fail 'argument " + index + "'\n";
  }

  int statements = 1 + Pick(random, 30);
  for (int i = 0; i < statements; ++i) writer.Statement(beanPrefix);
  std::string body = writer.Text();

  int fault = Pick(random, 20);
  if (fault == 0 && shape.parseErrors) {
    const PlannedError &error = kParseErrors[Pick(random, 5)];
    body += std::string(error.clause) + "\n";
    step.plannedError = error.number;
    step.parseError = true;
  } else if (fault <= 2) {
    const PlannedError &error = kRuntimeErrors[Pick(random, 7)];
    body += std::string(error.clause) + "\n";
    step.plannedError = error.number;
  }
  step.source = std::string(kHead) + checks + body +
                "exit 'ok' held calls fails firstFail\n" + kTail;
  return step;
}
