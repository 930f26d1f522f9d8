// One scanner of Rexx source for both questions of rexx_source.h.
#include "text/rexx_source.h"

#include <cstring>

// What does not end a clause and is no part of one, besides comments.
static const char BLANKS[] = " \t\r\f\v\x1a";

// The end of the comment that starts at p, nested ones included; null when
// the source ends inside it.
static const char *SkipComment(const char *p) {
  int depth = 0;
  while (*p != '\0') {
    if (p[0] == '/' && p[1] == '*') {
      ++depth;
      p += 2;
    } else if (p[0] == '*' && p[1] == '/') {
      p += 2;
      if (--depth == 0) return p;
    } else {
      ++p;
    }
  }
  return nullptr;
}

// Calls visit(first, data) with the first character of each clause of
// `source` in turn, until it returns nonzero, and returns that; 0 once the
// clauses are done. An unterminated comment at a clause's start is such a
// first character, since the interpreter reads it as program text.
static int ForEachClause(const char *source,
                         int (*visit)(const char *, const void *),
                         const void *data) {
  const char *p = source;
  if (p[0] == '#' && p[1] == '!') p += std::strcspn(p, "\n");
  int clauseStart = 1;
  while (*p != '\0') {
    char c = *p;
    if (c == '/' && p[1] == '*') {
      const char *end = SkipComment(p);
      if (end == nullptr) return clauseStart ? visit(p, data) : 0;
      p = end;
    } else if (c == '-' && p[1] == '-') {
      p += std::strcspn(p, "\n");
    } else if (c == ';' || c == '\n') {
      clauseStart = 1;
      ++p;
    } else if (std::strchr(BLANKS, c) != nullptr) {
      ++p;
    } else {
      if (clauseStart) {
        int answer = visit(p, data);
        if (answer != 0) return answer;
      }
      // The colon of a label ends its clause; a stray one is a clause of
      // its own, which the interpreter refuses.
      clauseStart = c == ':';
      if (c == '\'' || c == '"') {
        const char *close = std::strchr(p + 1, c);
        p = close != nullptr ? close + 1 : p + std::strlen(p);
      } else {
        ++p;
      }
    }
  }
  return 0;
}

static int AnyClause(const char *, const void *) { return 1; }

int ScriptHasNoClause(const char *source) {
  return ForEachClause(source, AnyClause, nullptr) == 0;
}

static int IsSymbolStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c != '\0' && std::strchr("_!?@#$", c) != nullptr);
}

static int IsSymbolChar(char c) {
  return IsSymbolStart(c) || (c >= '0' && c <= '9');
}

static char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The length of the label's name when the clause that starts at `first` is
// a label (a symbol, blanks or tabs, a colon); 0 when it is none.
static size_t LabelLength(const char *first) {
  if (!IsSymbolStart(*first)) return 0;
  const char *p = first;
  while (IsSymbolChar(*p)) ++p;
  size_t length = static_cast<size_t>(p - first);
  while (*p == ' ' || *p == '\t') ++p;
  return *p == ':' ? length : 0;
}

// Whether the clause that starts at `first` is the label `data`.
static int IsLabel(const char *first, const void *data) {
  const char *name = static_cast<const char *>(data);
  size_t length = LabelLength(first);
  if (length == 0 || std::strlen(name) != length) return 0;
  for (size_t i = 0; i < length; ++i) {
    if (AsciiUpper(first[i]) != AsciiUpper(name[i])) return 0;
  }
  return 1;
}

int ScriptHasLabel(const char *source, const char *name) {
  return ForEachClause(source, IsLabel, name);
}

// What ScriptLabelBefore looks for and has found: the clauses are visited
// in order, and the line of each is counted from where the last one began.
struct LabelSearch {
  long line;            // the line asked about
  const char *counted;  // the source up to here has been counted
  long countedLine;     // the line that `counted` is on
  const char *found;    // the last label so far, or null
  size_t foundLength;
};

static int NoteLabel(const char *first, const void *data) {
  LabelSearch *search = static_cast<LabelSearch *>(const_cast<void *>(data));
  for (; search->counted < first; ++search->counted)
    if (*search->counted == '\n') ++search->countedLine;
  if (search->countedLine > search->line) return 1;
  size_t length = LabelLength(first);
  if (length > 0) {
    search->found = first;
    search->foundLength = length;
  }
  return 0;
}

size_t ScriptLabelBefore(const char *source, long line, const char **name) {
  LabelSearch search = {line, source, 1, nullptr, 0};
  ForEachClause(source, NoteLabel, &search);
  *name = search.found;
  return search.found != nullptr ? search.foundLength : 0;
}

// --- Whether a script can recurse ---

// The routines a shallow script may call: Regina's standard built-in
// functions and the library's own. Sorted, upper case. A built-in comes
// before any external routine of its name, and without labels there is no
// internal one.
// clang-format off
static const char *const SHALLOW_CALLS[] = {
    "ABBREV", "ABS", "ADDRESS", "ARG", "B2X", "BITAND", "BITOR", "BITXOR",
    "BSF", "BSFATTACHTOTID", "BSFDETACH", "BSFDROPFUNCS", "BSFGETTID",
    "BSFINVOKEDBY", "BSFLOADFUNCS", "BSFLOADJAVA", "BSFQUERYALLFUNCTIONS",
    "BSFQUERYREGISTEREDFUNCTIONS", "BSFSHOWERRORMESSAGE", "BSFUNLOADJAVA",
    "BSFVERSION", "C2D", "C2X", "CENTER", "CENTRE", "CHANGESTR", "CHARIN",
    "CHAROUT", "CHARS", "COMPARE", "CONDITION", "COPIES", "COUNTSTR", "D2C",
    "D2X", "DATATYPE", "DATE", "DELSTR", "DELWORD", "DIGITS", "ERRORTEXT",
    "FORM", "FORMAT", "FUZZ", "INSERT", "LASTPOS", "LEFT", "LENGTH", "LINEIN",
    "LINEOUT", "LINES", "MAX", "MIN", "OVERLAY", "POS", "QUALIFY", "QUEUED",
    "RANDOM", "REVERSE", "RIGHT", "SIGN", "SOURCELINE", "SPACE", "STREAM",
    "STRIP", "SUBSTR", "SUBWORD", "SYMBOL", "TIME", "TRACE", "TRANSLATE",
    "TRUNC", "VALUE", "VERIFY", "WORD", "WORDINDEX", "WORDLENGTH", "WORDPOS",
    "WORDS", "X2B", "X2C", "X2D", "XRANGE"};
// clang-format on

// The interpreter evaluates an expression by recursion over its tree: a
// clause with more parentheses nested, or more operators, than these is
// not taken as shallow.
enum {
  SHALLOW_NESTING_MAX = 32,
  SHALLOW_OPERATORS_MAX = 256,
  SHALLOW_WORD_MAX = 32
};

static int IsShallowCall(const char *word) {
  size_t low = 0, high = sizeof SHALLOW_CALLS / sizeof SHALLOW_CALLS[0];
  while (low < high) {
    size_t middle = (low + high) / 2;
    int order = std::strcmp(word, SHALLOW_CALLS[middle]);
    if (order == 0) return 1;
    if (order < 0)
      high = middle;
    else
      low = middle + 1;
  }
  return 0;
}

// The instructions that set no variable (CALL sets RESULT, a command RC,
// the others their operands). Sorted, upper case. DO sets one only with a
// control variable, which the scan sees as an assignment after it.
static const char *const QUIET_INSTRUCTIONS[] = {
    "DO",    "ELSE",   "END",     "EXIT",    "IF",        "ITERATE",
    "LEAVE", "NOP",    "NUMERIC", "OPTIONS", "OTHERWISE", "RETURN",
    "SAY",   "SELECT", "THEN",    "WHEN"};

static int IsQuietInstruction(const char *word) {
  for (const char *quiet : QUIET_INSTRUCTIONS)
    if (std::strcmp(word, quiet) == 0) return 1;
  return 0;
}

int ScanScriptReach(const char *source) {
  const char *p = source;
  if (p[0] == '#' && p[1] == '!') p += std::strcspn(p, "\n");
  int reach = SCRIPT_SHALLOW | SCRIPT_SETS_NOTHING;
  int nesting = 0, operators = 0;
  int afterCall = 0;    // the last word was CALL
  int continued = 0;    // the last token was a comma: the clause goes on
  int instruction = 1;  // the next token begins an instruction
  int afterDo = 0;      // the last word began a DO instruction
  while (*p != '\0') {
    char c = *p;
    if (c == '/' && p[1] == '*') {
      p = SkipComment(p);
      // The interpreter reports the unterminated comment.
      if (p == nullptr) return SCRIPT_MAY_EXIT | (reach & SCRIPT_MAY_TRAP_HALT);
    } else if (c == '-' && p[1] == '-') {
      p += std::strcspn(p, "\n");
    } else if (c == ';' || (c == '\n' && !continued)) {
      nesting = operators = afterCall = afterDo = 0;
      instruction = 1;
      ++p;
    } else if (std::strchr(BLANKS, c) != nullptr || c == '\n') {
      ++p;
    } else if (c == '\'' || c == '"') {
      const char *close = std::strchr(p + 1, c);
      if (close == nullptr)
        return SCRIPT_MAY_EXIT | (reach & SCRIPT_MAY_TRAP_HALT);
      // A quoted name is called as an external routine; a clause that
      // begins with a string is a command.
      if (afterCall || close[1] == '(')
        reach &= ~(SCRIPT_SHALLOW | SCRIPT_SETS_NOTHING);
      if (instruction) reach &= ~SCRIPT_SETS_NOTHING;
      p = close + 1;
      continued = afterCall = instruction = afterDo = 0;
    } else if (IsSymbolChar(c) || c == '.') {
      char word[SHALLOW_WORD_MAX + 1];
      size_t length = 0;
      for (; IsSymbolChar(*p) || *p == '.'; ++p)
        if (length < SHALLOW_WORD_MAX) word[length++] = AsciiUpper(*p);
      word[length] = '\0';
      // A word too long to compare is no routine of the list.
      int known = length < SHALLOW_WORD_MAX && IsShallowCall(word);
      if (std::strcmp(word, "EXIT") == 0) reach |= SCRIPT_MAY_EXIT;
      if (std::strcmp(word, "HALT") == 0 || std::strcmp(word, "INTERPRET") == 0)
        reach |= SCRIPT_MAY_TRAP_HALT;
      if (std::strcmp(word, "INTERPRET") == 0 || (*p == '(' && !known) ||
          (afterCall && !known && std::strcmp(word, "ON") != 0 &&
           std::strcmp(word, "OFF") != 0))
        reach &= ~(SCRIPT_SHALLOW | SCRIPT_SETS_NOTHING);
      // VALUE sets the variable it names, BSF may set BSF_ERROR_MESSAGE.
      if (*p == '(' && (std::strcmp(word, "VALUE") == 0 ||
                        std::strncmp(word, "BSF", 3) == 0))
        reach &= ~SCRIPT_SETS_NOTHING;
      const char *next = p + std::strspn(p, " \t");
      int assigned = *next == '=' && next[1] != '=';
      if (((instruction || afterDo) && assigned) ||
          (instruction && !assigned && !IsQuietInstruction(word)))
        reach &= ~SCRIPT_SETS_NOTHING;
      afterDo = instruction && std::strcmp(word, "DO") == 0;
      instruction = std::strcmp(word, "THEN") == 0 ||
                    std::strcmp(word, "ELSE") == 0 ||
                    std::strcmp(word, "OTHERWISE") == 0;
      afterCall = std::strcmp(word, "CALL") == 0;
      continued = 0;
    } else {
      // A colon outside strings and comments makes a label.
      if (c == ':' || afterCall)
        reach &= ~(SCRIPT_SHALLOW | SCRIPT_SETS_NOTHING);
      // A clause that begins with an operator or a parenthesis is a command.
      if (instruction) reach &= ~SCRIPT_SETS_NOTHING;
      if (c == '(' && ++nesting > SHALLOW_NESTING_MAX) reach &= ~SCRIPT_SHALLOW;
      if (c == ')') --nesting;
      if (std::strchr("+-*/%|&=<>\\,", c) != nullptr &&
          ++operators > SHALLOW_OPERATORS_MAX)
        reach &= ~SCRIPT_SHALLOW;
      continued = c == ',';
      afterCall = instruction = afterDo = 0;
      ++p;
    }
  }
  return reach;
}

int ScriptMayTrapHalt(const char *source) {
  return (ScanScriptReach(source) & SCRIPT_MAY_TRAP_HALT) != 0;
}
