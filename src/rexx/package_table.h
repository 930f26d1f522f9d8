// The thirteen functions of the package in one table, and every list of them
// that registration, dropping and the queries read, made from it when the
// library is built. Adding a function means adding its record here, its
// handler, and its names to the export lists and docs/functions.md (which a
// test compares with this table).
#ifndef KELVANE_PACKAGE_TABLE_H
#define KELVANE_PACKAGE_TABLE_H

#include <array>
#include <cstddef>

#include "platform/rexx_api.h"
#include "rexx/functions.h"

// One function of the package.
struct PackageFunction {
  // The name it is registered under: mixed case, with BSF in capitals. The
  // Linux build exports the handler under this name, the Windows build under
  // the same name in upper case.
  const char *name;
  RexxFunctionHandler *handler;
  // Its place, from 1, among the functions that a script started from Java
  // gets registered (jniRegisterBSF, jniRexxStart); 0 for the four that
  // create, destroy or deregister, which are left to the Rexx program since
  // Java owns the VM then.
  int javaOrder;
};

// Registration order. BsfLoadFuncs stands last because the Rexx program
// registers it itself and BsfLoadFuncs registers only the functions before
// it; BsfDropFuncs deregisters them all, in this order.
inline constexpr PackageFunction kPackageFunctions[] = {
    {"BSF", BSF, 1},
    {"BsfDropFuncs", BsfDropFuncs, 0},
    {"BsfInvokedBy", BsfInvokedBy, 2},
    {"BsfLoadJava", BsfLoadJava, 0},
    {"BsfQueryAllFunctions", BsfQueryAllFunctions, 4},
    {"BsfQueryRegisteredFunctions", BsfQueryRegisteredFunctions, 9},
    {"BsfShowErrorMessage", BsfShowErrorMessage, 5},
    {"BsfUnloadJava", BsfUnloadJava, 0},
    {"BsfVersion", BsfVersion, 3},
    {"BsfAttachToTID", BsfAttachToTID, 6},
    {"BsfDetach", BsfDetach, 7},
    {"BsfGetTID", BsfGetTID, 8},
    {"BsfLoadFuncs", BsfLoadFuncs, 0},
};

// What the lists below are made of. Nothing here runs at load time: every
// list is a constant of the build.
namespace package_table {

inline constexpr int kCount =
    static_cast<int>(sizeof kPackageFunctions / sizeof kPackageFunctions[0]);

constexpr int CountOfferedToJava() {
  int count = 0;
  for (const PackageFunction &function : kPackageFunctions)
    if (function.javaOrder != 0) ++count;
  return count;
}

// Byte-value order, as strcmp over unsigned characters gives it.
constexpr bool NameBefore(const char *a, const char *b) {
  for (; *a != '\0' && *a == *b; ++a, ++b) {
  }
  return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b);
}

constexpr bool NamesEqual(const char *a, const char *b) {
  return !NameBefore(a, b) && !NameBefore(b, a);
}

// Indices of the table in the order of the names.
constexpr std::array<int, kCount> SortedIndices() {
  std::array<int, kCount> order{};
  for (int i = 0; i < kCount; ++i) {
    int at = i;
    while (at > 0 && NameBefore(kPackageFunctions[i].name,
                                kPackageFunctions[order[at - 1]].name)) {
      order[at] = order[at - 1];
      --at;
    }
    order[at] = i;
  }
  return order;
}

// Indices of the functions offered to Java, in their javaOrder; -1 where a
// place has no function (which the checks below refuse).
template <int N>
constexpr std::array<int, N> JavaIndices() {
  std::array<int, N> order{};
  for (int place = 0; place < N; ++place) {
    order[place] = -1;
    for (int i = 0; i < kCount; ++i)
      if (kPackageFunctions[i].javaOrder == place + 1) order[place] = i;
  }
  return order;
}

// True when the places offered to Java are 1 to `n`, each held once.
constexpr bool JavaPlacesComplete(int n) {
  for (int place = 1; place <= n; ++place) {
    int holders = 0;
    for (const PackageFunction &function : kPackageFunctions)
      if (function.javaOrder == place) ++holders;
    if (holders != 1) return false;
  }
  return true;
}

constexpr bool NamesUnique() {
  for (int i = 0; i < kCount; ++i)
    for (int k = i + 1; k < kCount; ++k)
      if (NamesEqual(kPackageFunctions[i].name, kPackageFunctions[k].name))
        return false;
  return true;
}

template <int N>
constexpr std::array<const char *, N> NamesAt(const std::array<int, N> &at) {
  std::array<const char *, N> names{};
  for (int i = 0; i < N; ++i) names[i] = kPackageFunctions[at[i]].name;
  return names;
}

template <int N>
constexpr std::array<RexxFunctionHandler *, N> HandlersAt(
    const std::array<int, N> &at) {
  std::array<RexxFunctionHandler *, N> handlers{};
  for (int i = 0; i < N; ++i) handlers[i] = kPackageFunctions[at[i]].handler;
  return handlers;
}

constexpr std::array<int, kCount> TableIndices() {
  std::array<int, kCount> order{};
  for (int i = 0; i < kCount; ++i) order[i] = i;
  return order;
}

}  // namespace package_table

// The counts that bound the loops over the lists: all functions, those that
// BsfLoadFuncs registers (all but itself), and those offered to Java.
inline constexpr int API_FNC_COUNT = package_table::kCount;
inline constexpr int API_FNC_LOAD_COUNT = API_FNC_COUNT - 1;
inline constexpr int API_FNC_JAVA_COUNT = package_table::CountOfferedToJava();

static_assert(package_table::NamesUnique(), "a function is named twice");
static_assert(package_table::NamesEqual(
                  kPackageFunctions[API_FNC_COUNT - 1].name, "BsfLoadFuncs"),
              "BsfLoadFuncs must stand last: it registers those before it");
static_assert(package_table::JavaPlacesComplete(API_FNC_JAVA_COUNT),
              "the places offered to Java must run from 1 without a gap");

// The names in registration order, and their handlers entry for entry.
inline constexpr std::array<const char *, API_FNC_COUNT> ApiFncTable =
    package_table::NamesAt<API_FNC_COUNT>(package_table::TableIndices());
inline constexpr std::array<RexxFunctionHandler *, API_FNC_COUNT> PApiFncTable =
    package_table::HandlersAt<API_FNC_COUNT>(package_table::TableIndices());

// The same names sorted by byte value (so BSF comes before BsfAttachToTID):
// the order in which both queries report.
inline constexpr std::array<const char *, API_FNC_COUNT> ApiFncTableOrdered =
    package_table::NamesAt<API_FNC_COUNT>(package_table::SortedIndices());

// What a script started from Java gets registered, and the handlers.
inline constexpr std::array<const char *, API_FNC_JAVA_COUNT> ApiFncTable4Java =
    package_table::NamesAt<API_FNC_JAVA_COUNT>(
        package_table::JavaIndices<API_FNC_JAVA_COUNT>());
inline constexpr std::array<RexxFunctionHandler *, API_FNC_JAVA_COUNT>
    PApiFncTable4Java = package_table::HandlersAt<API_FNC_JAVA_COUNT>(
        package_table::JavaIndices<API_FNC_JAVA_COUNT>());

#endif
