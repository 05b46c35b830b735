// Pattern matching of names and path text, as the file-open dialog uses them.
#include <gtest/gtest.h>

#include <string>

#include "platform/name_pattern.h"
#include "platform/paths.h"

namespace korvel {
namespace {

struct MatchCase {
  std::string name, pattern;
  bool matches;
};

TEST(MatchesPattern, Table) {
  const MatchCase cases[] = {
      {"porch.txt", "*.TXT", true},  // lower-case file, upper-case pattern
      {"PORCH.TXT", "*.txt", true},
      {"A.TIM", "*.TXT;*.TIM", true},  // second part
      {"a.tim", "*.TXT;*.TIM", true},
      {"Porch.Txt", "*.TXT;*.TIM", true},
      {"notes.doc", "*.TXT;*.TIM", false},
      {"porch.txt.bak", "*.TXT", false},  // the whole name must match
      {"porchtxt", "*.TXT", false},
      {"a.tx", "*.TXT", false},
      {".txt", "*.TXT", true},  // '*' matches nothing too
      {"a.txt", "?.TXT", true},
      {"ab.txt", "?.TXT", false},
      {".txt", "?.TXT", false},         // '?' needs exactly one character
      {"\xc3\xa9.txt", "?.TXT", true},  // one UTF-8 character of two bytes
      {"\xff.txt", "?.TXT", true},      // a stray byte is one character
      // A bad sequence is one character, as it is drawn (one placeholder cell).
      {"\xc0\x80.txt", "?.TXT", true},      // overlong
      {"\xe2\x82.txt", "?.TXT", true},      // cut short
      {"\xed\xa0\x80.txt", "?.TXT", true},  // a surrogate
      {"\xc0\x80.txt", "??.TXT", false},
      {"x.TIM", " *.txt ; *.tim ", true},  // blanks around parts
      {"x.doc", ";", false},               // only empty parts
      {"anything", "", true},              // no pattern: everything
      {"aXbYc", "a*b*c", true},
      {"abcabd", "*ab?", true},  // the star has to give back characters
      {"abc", "a*b*c*d", false},
      {"[a].txt", "[a].TXT", true},  // brackets are plain characters
      {"a.txt", "[a].TXT", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.matches)
        << "name \"" << c.name << "\" pattern \"" << c.pattern << "\"";
  }
}

TEST(MatchesPattern, ManyStarsOnALongNameFinishQuickly) {
  // A matcher that tries every split of the name per star would not finish this.
  const std::string name(4000, 'a');
  EXPECT_FALSE(MatchesPattern(name, "*a*a*a*a*a*a*a*a*a*a*a*a*b"));
  EXPECT_TRUE(MatchesPattern(name + "b", "*a*a*a*a*a*a*a*a*a*a*a*a*b"));
}

struct JoinCase {
  std::string dir, name, joined;
};

TEST(JoinPath, OneSeparatorAndRootWithoutDoubling) {
  const JoinCase cases[] = {
      {"/", "porch.txt", "/porch.txt"},
      {"/home/ann", "porch.txt", "/home/ann/porch.txt"},
      {"/home/ann/", "porch.txt", "/home/ann/porch.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JoinPath(c.dir, c.name), c.joined) << c.dir << " + " << c.name;
    EXPECT_EQ(JoinPath(c.dir, c.name).find("//"), std::string::npos);
  }
}

TEST(NormalizePath, ResolvesDotsAndSeparatorsAsText) {
  const std::pair<std::string, std::string> cases[] = {
      {"/", "/"},         {"//", "/"},        {"/a//b/", "/a/b"},
      {"/a/./b", "/a/b"}, {"/a/b/..", "/a"},  {"/a/..", "/"},
      {"/..", "/"},       {"/../../x", "/x"}, {"/a/b/../../c/./d/", "/c/d"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(NormalizePath(in), out) << in;
}

TEST(ParentPathAndBaseName, SplitAbsolutePaths) {
  EXPECT_EQ(ParentPath("/home/ann/x.txt"), "/home/ann");
  EXPECT_EQ(ParentPath("/x.txt"), "/");
  EXPECT_EQ(ParentPath("/"), "/");
  EXPECT_EQ(BaseName("/home/ann/x.txt"), "x.txt");
  EXPECT_EQ(BaseName("/"), "");
}

}  // namespace
}  // namespace korvel
