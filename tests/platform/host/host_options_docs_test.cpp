// The README's table of host options and each man page's list of them name exactly the options of
// the table, with their arguments, and state a number's largest value and its default: docs that
// drift from the parser fail here.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/host/host_options.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// One option as a document lists it: "--scale N" and what the document says of it.
struct Entry {
  std::string option;
  std::string argument;
  std::string text;
};

fs::path SourceDir() {
  const char* dir = std::getenv("MAZE_SOURCE_DIR");
  return dir ? fs::path(dir) : fs::path();
}

std::vector<std::string> Lines(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void AddItem(const std::string& item, const std::string& text, std::vector<Entry>& entries) {
  const size_t blank = item.find(' ');
  entries.push_back(
      {item.substr(0, blank), blank == std::string::npos ? "" : item.substr(blank + 1), text});
}

// The rows of the `| option | meaning |` table under "## Host options": each option written in
// backquotes in the first cell, with the row's meaning.
std::vector<Entry> ReadmeEntries(const std::vector<std::string>& lines) {
  std::vector<Entry> entries;
  size_t k = 0;
  while (k < lines.size() && lines[k] != "## Host options") ++k;
  while (k < lines.size() && !lines[k].starts_with("| option | meaning |")) ++k;
  for (k += 2; k < lines.size() && lines[k].starts_with("| "); ++k) {
    const std::string& row = lines[k];
    const size_t cut = row.find(" | ");
    if (cut == std::string::npos) continue;
    const std::string cell = row.substr(2, cut - 2), meaning = row.substr(cut + 3);
    static const std::regex kQuoted("`([^`]*)`");
    for (std::sregex_iterator m(cell.begin(), cell.end(), kQuoted), end; m != end; ++m) {
      AddItem((*m)[1], meaning, entries);
    }
  }
  return entries;
}

// What a line of a man page shows: a text line itself, a font macro its words (".BI \-\-input
// " FILE"" shows "--input FILE": .B and .I put blanks between them, the alternating .BI, .BR and
// the others do not), another request nothing.
std::string Shown(const std::string& line) {
  std::string text = line;
  if (line.starts_with(".")) {
    const size_t blank = line.find(' ');
    const bool alternating = blank == 3;
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, begun = false;
    for (const char c : (blank == std::string::npos ? "" : line.substr(blank + 1)) + " ") {
      if (c == ' ' && !quoted) {
        if (begun) words.push_back(word);
        word.clear();
        begun = false;
      } else {
        quoted = c == '"' ? !quoted : quoted;
        if (c != '"') word += c;
        begun = true;
      }
    }
    text.clear();
    for (const std::string& w : words) text += (text.empty() || alternating ? "" : " ") + w;
  }
  return std::regex_replace(text, std::regex(R"(\\-)"), "-");
}

// The tagged paragraphs (.TP) of the OPTIONS section: each option of the tag, split at ", ",
// with the paragraph's text.
std::vector<Entry> ManEntries(const std::vector<std::string>& lines) {
  std::vector<Entry> entries;
  size_t k = 0;
  while (k < lines.size() && lines[k] != ".SH OPTIONS") ++k;
  for (++k; k < lines.size() && !lines[k].starts_with(".SH"); ++k) {
    if (!lines[k].starts_with(".TP") || k + 1 >= lines.size()) continue;
    const std::string tag = Shown(lines[++k]);
    std::string text;
    for (size_t p = k + 1; p < lines.size() && !lines[p].starts_with(".TP") &&
                           !lines[p].starts_with(".SH") && !lines[p].starts_with(".PP");
         ++p) {
      text += Shown(lines[p]) + " ";
    }
    for (size_t start = 0;;) {
      const size_t comma = tag.find(", ", start);
      AddItem(tag.substr(start, comma - start), text, entries);
      if (comma == std::string::npos) break;
      start = comma + 2;
    }
  }
  return entries;
}

bool SaysNumber(const std::string& text, const std::string& number) {
  return std::regex_search(text, std::regex("(^|[^0-9])" + number + "($|[^0-9])"));
}

// What is wrong with a document's entries for a program: an option it lacks, one it lists that the
// program does not take, an argument not the option's, a number's largest value or default unsaid.
std::vector<std::string> Problems(const std::vector<Entry>& entries, const ProgramInfo& info) {
  std::vector<std::string> problems;
  std::map<std::string, std::vector<const Entry*>> listed;
  for (const Entry& e : entries) listed[e.option].push_back(&e);
  std::set<std::string> known;
  for (const HostOption& o : HostOptionTable()) {
    if (!Accepts(info, o)) continue;
    const std::string name(o.option), argument = ArgumentOf(o);
    known.insert(name);
    const auto found = listed.find(name);
    if (found == listed.end()) {
      problems.push_back(name + " is missing");
      continue;
    }
    std::set<std::string> words;
    for (const Entry* e : found->second) {
      words.insert(e->argument);
      // A choice may also be listed word by word: "--speed period", "--speed host".
      const bool one_choice =
          o.kind == OptionKind::kChoice && !e->argument.empty() &&
          ("|" + argument + "|").find("|" + e->argument + "|") != std::string::npos;
      if (e->argument != argument && !one_choice) {
        problems.push_back(name + " is listed with '" + e->argument + "', not '" + argument + "'");
      }
      if (o.kind == OptionKind::kNumber) {
        std::vector<std::string> numbers = {std::to_string(o.max)};
        if (std::optional<std::string> preset = ValueOf(o, HostOptions{}))
          numbers.push_back(*preset);
        for (const std::string& n : numbers) {
          if (!SaysNumber(e->text, n)) problems.push_back(name + " does not say " + n);
        }
      }
    }
    if (o.kind == OptionKind::kChoice && !words.contains(argument)) {
      for (const OptionChoice& c : o.choices) {
        if (!words.contains(std::string(c.word))) {
          problems.push_back(name + " is listed without " + std::string(c.word));
        }
      }
    }
  }
  for (const auto& [name, at] : listed) {
    if (!known.contains(name))
      problems.push_back(name + " is not a host option of " + std::string(info.name));
  }
  return problems;
}

constexpr ProgramInfo kGame{.name = "mazegame", .writes_trace = true};

TEST(HostOptionDocs, TheReadmeTableListsEveryOptionAndNothingElse) {
  ASSERT_FALSE(SourceDir().empty()) << "MAZE_SOURCE_DIR names no source tree";
  const std::vector<Entry> entries = ReadmeEntries(Lines(SourceDir() / "README.md"));
  ASSERT_FALSE(entries.empty()) << "README.md has no table under ## Host options";
  EXPECT_THAT(Problems(entries, kGame), testing::IsEmpty());
}

TEST(HostOptionDocs, EachManPageListsItsProgramsOptionsAndNothingElse) {
  ASSERT_FALSE(SourceDir().empty()) << "MAZE_SOURCE_DIR names no source tree";
  // Only the game writes a trace.
  const std::map<std::string, ProgramInfo> programs = {
      {"mazegame", kGame},
      {"ripplex", ProgramInfo{.name = "ripplex"}},
      {"picview", ProgramInfo{.name = "picview"}},
  };
  int pages = 0;
  for (const fs::directory_entry& page : fs::directory_iterator(SourceDir() / "packaging/man")) {
    SCOPED_TRACE(page.path().string());
    const auto program = programs.find(page.path().stem().string());
    ASSERT_TRUE(program != programs.end()) << "a man page of no program this test knows";
    const std::vector<Entry> entries = ManEntries(Lines(page.path()));
    EXPECT_FALSE(entries.empty()) << "no tagged paragraphs under .SH OPTIONS";
    EXPECT_THAT(Problems(entries, program->second), testing::IsEmpty());
    ++pages;
  }
  EXPECT_EQ(pages, static_cast<int>(programs.size()));
}

}  // namespace
}  // namespace platform
