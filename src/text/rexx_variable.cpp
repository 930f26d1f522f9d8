// Setting variables of the running Rexx program through the variable pool:
// by exact name (the direct interface), and by symbolic name without the
// interpreter's own tail substitution.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "text/jnu.h"

int SetRexxVariable(const char *name, ULONG nameLength, const char *value,
                    ULONG valueLength) {
  SHVBLOCK block = {};
  block.shvnext = nullptr;
  block.shvname.strptr = const_cast<char *>(name);
  block.shvname.strlength = nameLength;
  block.shvnamelen = nameLength;
  block.shvvalue.strptr = const_cast<char *>(value);
  block.shvvalue.strlength = valueLength;
  block.shvvaluelen = valueLength;
  block.shvcode = RXSHV_SET;
  // RXSHV_NEWV (1) only says that the variable was created.
  APIRET rc = RexxVariablePool(&block);
  return static_cast<ULONG>(rc) > RXSHV_NEWV ? 1 : 0;
}

// One variable-pool request for `name`, symbolic or direct, fetching or
// setting. A fetched value is the interpreter's storage, which the caller
// frees with RexxFreeMemory.
static SHVBLOCK PoolRequest(ULONG code, const char *name, size_t nameLength,
                            const char *value, size_t valueLength) {
  SHVBLOCK block = {};
  block.shvcode = static_cast<unsigned char>(code);
  block.shvname.strptr = const_cast<char *>(name);
  block.shvname.strlength = static_cast<ULONG>(nameLength);
  block.shvnamelen = static_cast<ULONG>(nameLength);
  block.shvvalue.strptr = const_cast<char *>(value);
  block.shvvalue.strlength = static_cast<ULONG>(valueLength);
  block.shvvaluelen = static_cast<ULONG>(valueLength);
  RexxVariablePool(&block);
  return block;
}

static void AppendUpperCase(std::string *to, const char *text, size_t length) {
  for (size_t i = 0; i < length; ++i)
    to->push_back(
        static_cast<char>(std::toupper(static_cast<unsigned char>(text[i]))));
}

// Guard against Regina's tail substitution in the symbolic set.
//
// Regina 3.6 (variable.c, subst_index, reached from RXSHV_SYSET through
// setvalue) builds a compound name's substituted tail in a 256-byte buffer:
// a tail part that names no variable is copied there upper-cased without a
// bound, and one that does is appended with a call whose grown buffer it
// drops. A tail longer than the buffer thus overwrites the heap with the
// tail's bytes, and the process crashes in this run or a later one. The
// direct set (RXSHV_SET, setdirvalue) copies its name with a growing
// buffer. So a compound name is resolved here as Regina resolves it (the
// stem and every constant tail part upper-cased, a tail part that is a set
// simple variable replaced by its value) and then set directly; a simple
// name or a stem, which has no tail, goes through the symbolic set, which
// is safe for them. Checked against Regina 3.6; the test is
// java_engine_LongTails.
int SetRexxVariableSymbolic(const char *name, size_t nameLength,
                            const char *value, size_t valueLength) {
  const char *dot =
      static_cast<const char *>(std::memchr(name, '.', nameLength));
  if (dot == nullptr || dot + 1 == name + nameLength) {
    SHVBLOCK block =
        PoolRequest(RXSHV_SYSET, name, nameLength, value, valueLength);
    return (block.shvret & ~RXSHV_NEWV) != 0 ? 1 : 0;
  }
  std::string resolved;
  resolved.reserve(nameLength);
  AppendUpperCase(&resolved, name, static_cast<size_t>(dot - name) + 1);
  const char *end = name + nameLength;
  for (const char *part = dot + 1;;) {
    const char *next = static_cast<const char *>(
        std::memchr(part, '.', static_cast<size_t>(end - part)));
    size_t length = static_cast<size_t>((next == nullptr ? end : next) - part);
    // A part that begins with a digit is a constant; any other may name a
    // simple variable, which the symbolic fetch (safe for simple names)
    // finds.
    int substituted = 0;
    if (length > 0 && !std::isdigit(static_cast<unsigned char>(part[0]))) {
      SHVBLOCK fetched = PoolRequest(RXSHV_SYFET, part, length, nullptr, 0);
      if (fetched.shvret == RXSHV_OK && fetched.shvvalue.strptr != nullptr) {
        resolved.append(fetched.shvvalue.strptr, fetched.shvvalue.strlength);
        substituted = 1;
      }
      if (fetched.shvvalue.strptr != nullptr)
        RexxFreeMemory(fetched.shvvalue.strptr);
    }
    if (!substituted) AppendUpperCase(&resolved, part, length);
    if (next == nullptr) break;
    resolved.push_back('.');
    part = next + 1;
  }
  SHVBLOCK block = PoolRequest(RXSHV_SET, resolved.data(), resolved.size(),
                               value, valueLength);
  return (block.shvret & ~RXSHV_NEWV) != 0 ? 1 : 0;
}
