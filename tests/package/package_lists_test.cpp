// The lists that name the package's functions and its result codes outside
// the code must agree with the tables the library is built from: the export
// lists of every build, the export names the Windows table check expects,
// and docs/functions.md. A function added to the table but forgotten in one
// of them, or a code changed in the code but not in the docs, fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "rexx/package_table.h"
#include "rexx/result_codes.h"

namespace {

const std::string kSource = KELVANE_SOURCE_DIR;

std::string ReadFile(const std::string &path) {
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string Trim(const std::string &text) {
  size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return "";
  size_t end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

bool StartsWith(const std::string &text, const std::string &prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

std::string UpperCase(std::string text) {
  for (char &c : text)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The files of a folder whose names are `prefix`*`suffix`, sorted, so that
// the export list of another build is checked as soon as it is added.
std::vector<std::string> FilesLike(const std::string &folder,
                                   const std::string &prefix,
                                   const std::string &suffix) {
  std::vector<std::string> files;
  for (const auto &entry :
       std::filesystem::directory_iterator(kSource + "/" + folder)) {
    std::string base = entry.path().filename().string();
    if (StartsWith(base, prefix) && base.size() >= suffix.size() &&
        base.compare(base.size() - suffix.size(), suffix.size(), suffix) == 0)
      files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The library exports other names than the package's: the JNI load hooks and
// the native methods, with or without the decoration of a Windows build.
bool IsJavaEntryPoint(const std::string &name) {
  return StartsWith(name, "JNI_") || StartsWith(name, "_JNI_") ||
         StartsWith(name, "Java_") || StartsWith(name, "_Java_");
}

// The package's names as the export lists must hold them, each once.
std::multiset<std::string> PackageNames() {
  std::multiset<std::string> names;
  for (const PackageFunction &function : kPackageFunctions)
    names.insert(function.name);
  return names;
}

std::multiset<std::string> UpperCaseNames() {
  std::multiset<std::string> names;
  for (const PackageFunction &function : kPackageFunctions)
    names.insert(UpperCase(function.name));
  return names;
}

// The entries of an export list that are not Java entry points, each as
// often as it is listed, so that a name listed twice shows.
std::multiset<std::string> ListedFunctions(
    const std::vector<std::string> &entries) {
  std::multiset<std::string> listed;
  for (const std::string &entry : entries) {
    std::string name = Trim(entry);
    if (!name.empty() && !IsJavaEntryPoint(name)) listed.insert(name);
  }
  return listed;
}

TEST(PackageLists, LinuxExportMapsNameEveryFunction) {
  std::vector<std::string> maps = FilesLike("exports", "", ".map");
  ASSERT_FALSE(maps.empty());
  for (const std::string &path : maps) {
    std::string text = ReadFile(path);
    size_t global = text.find("global:");
    size_t local = text.find("local:");
    ASSERT_NE(std::string::npos, global) << path;
    ASSERT_NE(std::string::npos, local) << path;
    std::vector<std::string> entries;
    std::istringstream in(text.substr(global + 7, local - global - 7));
    for (std::string entry; std::getline(in, entry, ';');)
      entries.push_back(entry);
    EXPECT_EQ(PackageNames(), ListedFunctions(entries)) << path;
  }
}

TEST(PackageLists, WindowsDefinitionFilesExportEveryFunctionUpperCased) {
  std::vector<std::string> defs = FilesLike("exports", "", ".def");
  ASSERT_FALSE(defs.empty());
  std::map<std::string, std::string> expected;
  for (const PackageFunction &function : kPackageFunctions)
    expected[UpperCase(function.name)] = function.name;
  for (const std::string &path : defs) {
    // Each export is "NAME" or "NAME = SYMBOL", the symbol perhaps with the
    // stdcall decoration "@N".
    std::map<std::string, std::string> listed;
    bool exports = false;
    for (const std::string &raw : Lines(ReadFile(path))) {
      std::string line = Trim(raw.substr(0, raw.find(';')));
      if (line.empty()) continue;
      if (line == "EXPORTS") {
        exports = true;
        continue;
      }
      if (!exports) continue;
      size_t equals = line.find('=');
      std::string name = Trim(line.substr(0, equals));
      std::string symbol =
          equals == std::string::npos ? name : Trim(line.substr(equals + 1));
      symbol = symbol.substr(0, symbol.find('@'));
      if (IsJavaEntryPoint(name)) continue;
      EXPECT_TRUE(listed.emplace(name, symbol).second)
          << path << " lists " << name << " twice";
    }
    EXPECT_EQ(expected, listed) << path;
  }
}

TEST(PackageLists, WindowsTableChecksExpectEveryFunctionUpperCased) {
  std::vector<std::string> lists =
      FilesLike("tests/windows", "expected-exports", ".txt");
  ASSERT_FALSE(lists.empty());
  for (const std::string &path : lists)
    EXPECT_EQ(UpperCaseNames(), ListedFunctions(Lines(ReadFile(path)))) << path;
}

// docs/functions.md: its lines, and the part of them under one heading.
struct Doc {
  std::vector<std::string> lines;

  // The lines after the heading `heading` up to the next heading of its
  // level or above.
  std::vector<std::string> Section(const std::string &heading) const {
    std::vector<std::string> section;
    size_t level = heading.find(' ');
    bool inside = false;
    for (const std::string &line : lines) {
      if (inside && StartsWith(line, "#") && line.find(' ') <= level) break;
      if (inside) section.push_back(line);
      if (line == heading) inside = true;
    }
    EXPECT_TRUE(inside) << "docs/functions.md has no heading \"" << heading
                        << "\"";
    return section;
  }
};

Doc FunctionsDoc() {
  return Doc{Lines(ReadFile(kSource + "/docs/functions.md"))};
}

// The cells of a table row "| a | b |"; empty for a line that is none, or
// for the rule under a table's head.
std::vector<std::string> Cells(const std::string &line) {
  std::vector<std::string> cells;
  if (!StartsWith(line, "|") || StartsWith(line, "|---")) return cells;
  std::istringstream in(line.substr(1));
  for (std::string cell; std::getline(in, cell, '|');)
    cells.push_back(Trim(cell));
  return cells;
}

std::string Unquoted(const std::string &cell) {
  if (cell.size() >= 2 && cell.front() == '`' && cell.back() == '`')
    return cell.substr(1, cell.size() - 2);
  return cell;
}

TEST(PackageLists, FunctionsDocDescribesEveryFunction) {
  Doc doc = FunctionsDoc();
  // The overview table: one row per function, linked to its section.
  std::multiset<std::string> rows;
  for (const std::string &line : doc.lines) {
    std::vector<std::string> cells = Cells(line);
    if (cells.empty() || !StartsWith(cells[0], "[`")) continue;
    size_t close = cells[0].find("`](#");
    ASSERT_NE(std::string::npos, close) << line;
    std::string name = cells[0].substr(2, close - 2);
    std::string anchor =
        cells[0].substr(close + 4, cells[0].size() - close - 5);
    EXPECT_EQ(UpperCase(name), UpperCase(anchor)) << line;
    rows.insert(name);
    doc.Section("### " + name);
  }
  EXPECT_EQ(PackageNames(), rows);

  // The sentence that names the functions a script started from Java gets.
  std::string text;
  for (const std::string &line : doc.lines) text += line + " ";
  size_t begin = text.find("registers nine of the functions");
  ASSERT_NE(std::string::npos, begin);
  size_t end = text.find(". ", begin);
  std::set<std::string> named;
  for (size_t at = text.find('`', begin); at < end;
       at = text.find('`', at + 1)) {
    size_t close = text.find('`', at + 1);
    named.insert(text.substr(at + 1, close - at - 1));
    at = close;
  }
  std::set<std::string> offered;
  for (const PackageFunction &function : kPackageFunctions)
    if (function.javaOrder != 0) offered.insert(function.name);
  EXPECT_EQ(offered, named);
}

TEST(ResultCodes, FunctionsDocShowsTheTableRowForRow) {
  Doc doc = FunctionsDoc();
  std::vector<std::vector<std::string>> rows;
  for (const std::string &line : doc.Section("## Errors and codes")) {
    std::vector<std::string> cells = Cells(line);
    if (cells.size() == 3 && cells[0] != "Function") rows.push_back(cells);
  }
  ASSERT_EQ(static_cast<size_t>(RESULT_CODE_COUNT), rows.size());
  for (int i = 0; i < RESULT_CODE_COUNT; ++i) {
    const ResultCode &code = kResultCodes[i];
    EXPECT_EQ(code.function, Unquoted(rows[i][0])) << "row " << i + 1;
    EXPECT_EQ(code.text, rows[i][1]) << "row " << i + 1;
    EXPECT_EQ(code.meaning, rows[i][2]) << "row " << i + 1;
  }

  // Each function's own table of conditions gives the same codes.
  for (const PackageFunction &function : kPackageFunctions) {
    std::set<std::string> expected;
    for (const ResultCode &code : kResultCodes)
      if (std::string(code.function) == function.name)
        expected.insert(code.text);
    std::set<std::string> shown;
    for (const std::string &line :
         doc.Section(std::string("### ") + function.name)) {
      std::vector<std::string> cells = Cells(line);
      if (cells.empty()) continue;
      const std::string &last = cells.back();
      if (StartsWith(last, "-99")) shown.insert(last.substr(0, 4));
    }
    EXPECT_EQ(expected, shown) << function.name;
  }
}

}  // namespace
