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
static int ForEachClause(const char *source, int (*visit)(const char *, const void *),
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

// Whether the symbol of `length` characters at `start` is `word`, an upper
// case name.
static int IsWord(const char *start, size_t length, const char *word) {
  if (std::strlen(word) != length) return 0;
  for (size_t i = 0; i < length; ++i) {
    if (AsciiUpper(start[i]) != word[i]) return 0;
  }
  return 1;
}

int ScriptMayTrapHalt(const char *source) {
  const char *p = source;
  if (p[0] == '#' && p[1] == '!') p += std::strcspn(p, "\n");
  while (*p != '\0') {
    char c = *p;
    if (c == '/' && p[1] == '*') {
      p = SkipComment(p);
      if (p == nullptr) return 0;
    } else if (c == '-' && p[1] == '-') {
      p += std::strcspn(p, "\n");
    } else if (c == '\'' || c == '"') {
      const char *close = std::strchr(p + 1, c);
      p = close != nullptr ? close + 1 : p + std::strlen(p);
    } else if (IsSymbolChar(c) || c == '.') {
      const char *start = p;
      while (IsSymbolChar(*p) || *p == '.') ++p;
      size_t length = static_cast<size_t>(p - start);
      if (IsWord(start, length, "HALT") || IsWord(start, length, "INTERPRET"))
        return 1;
    } else {
      ++p;
    }
  }
  return 0;
}
