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

// Whether the clause that starts at `first` is the label `data`.
static int IsLabel(const char *first, const void *data) {
  const char *name = static_cast<const char *>(data);
  if (!IsSymbolStart(*first)) return 0;
  const char *p = first;
  while (IsSymbolChar(*p)) ++p;
  size_t length = static_cast<size_t>(p - first);
  while (*p == ' ' || *p == '\t') ++p;
  if (*p != ':' || std::strlen(name) != length) return 0;
  for (size_t i = 0; i < length; ++i) {
    if (AsciiUpper(first[i]) != AsciiUpper(name[i])) return 0;
  }
  return 1;
}

int ScriptHasLabel(const char *source, const char *name) {
  return ForEachClause(source, IsLabel, name);
}
