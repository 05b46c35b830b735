// ItemReader and AppendLine: how text files are read and written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "textio/textio.h"

namespace korvel {
namespace {

using namespace std::string_literals;  // for texts holding NUL bytes

// Collects items for as long as AtEnd allows, so the length of the result tests AtEnd as much as
// ReadItem: an end seen too early loses an item, one seen too late adds one or makes ReadItem
// throw.
std::vector<std::string> ReadAll(std::string_view bytes) {
  ItemReader reader(bytes);
  std::vector<std::string> items;
  while (!reader.AtEnd()) {
    items.push_back(reader.ReadItem());
    // Each item but the last uses up at least one byte, so n bytes hold at most n + 1 items. For
    // "a," the loop stops at the fourth item, and the comparison then fails instead of the run
    // hanging.
    if (items.size() > bytes.size() + 1) break;  // a reader that makes no progress
  }
  return items;
}

struct ItemCase {
  // Becomes the last part of the test's name, so it may hold only letters, digits and underscores
  // and must be unique within its suite instance.
  const char* name;
  // A std::string rather than a char pointer, so that bytes after a NUL still count; such literals
  // need the s suffix to keep their full length.
  std::string bytes;
  // An empty list means the reader is at its end before the first read, which differs from {""},
  // one item without text.
  std::vector<std::string> items;
};

// GoogleTest finds this by argument-dependent lookup and shows the case name in its output instead
// of the raw bytes of the struct.
void PrintTo(const ItemCase& c, std::ostream* os) { *os << c.name; }

class ItemReaderTest : public ::testing::TestWithParam<ItemCase> {};

TEST_P(ItemReaderTest, ReadsItems) {
  const ItemCase& c = GetParam();
  EXPECT_EQ(ReadAll(c.bytes), c.items);
}

// Blanks go from both ends of an unquoted item, tabs only from its front: "a \t \r\n" loses the
// last blank, then the tab stops the trimming and "a \t" remains. A comma at the very end starts
// no new item, but one followed by blanks or a line end does, so "a," gives one item and "a,   "
// gives two.
INSTANTIATE_TEST_SUITE_P(
    Plain, ItemReaderTest,
    ::testing::Values(ItemCase{"commas_and_crlf", "a,b\r\nc\r\n", {"a", "b", "c"}},
                      ItemCase{"blanks_around", "  abc  ,  def\r\n", {"abc", "def"}},
                      ItemCase{"leading_tabs_skipped", "\t \tx\r\n", {"x"}},
                      ItemCase{"trailing_tabs_kept", "a \t \r\nb\t,c", {"a \t", "b\t", "c"}},
                      ItemCase{"blank_line", "a\r\n\r\nb\r\n", {"a", "", "b"}},
                      ItemCase{"line_of_blanks", "   \r\nx\r\n", {"", "x"}},
                      ItemCase{"no_final_line_end", "a\r\nb", {"a", "b"}},
                      ItemCase{"trailing_comma", "a,", {"a"}},
                      ItemCase{"two_commas", "a,,", {"a", ""}}, ItemCase{"lone_comma", ",", {""}},
                      ItemCase{"comma_before_crlf", "a,\r\nb", {"a", "", "b"}},
                      ItemCase{"blanks_at_end", "a,   ", {"a", ""}},
                      ItemCase{"quote_inside_item", "ab\"c,d", {"ab\"c", "d"}},
                      ItemCase{"path", "C:\\KORVEL\\TIMES.TXT\r\n", {"C:\\KORVEL\\TIMES.TXT"}}),
    [](const auto& p) { return std::string(p.param.name); });

// CR LF counts as one line end, while a lone CR or a lone LF is a line end by itself. The order
// matters: "a\n\rb" holds two line ends and so an empty item between them, where "a\r\nb" has
// none.
INSTANTIATE_TEST_SUITE_P(
    LineEnds, ItemReaderTest,
    ::testing::Values(ItemCase{"lf_only", "a\nb\nc\n", {"a", "b", "c"}},
                      ItemCase{"lf_only_blank_line", "a\n\nb\n", {"a", "", "b"}},
                      ItemCase{"lf_after_comma_like_crlf", "a,\nb", {"a", "", "b"}},
                      ItemCase{"cr_only", "a\rb\rc", {"a", "b", "c"}},
                      ItemCase{"cr_only_blank_line", "a\r\rb\r", {"a", "", "b"}},
                      ItemCase{"mixed", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
                      ItemCase{"lf_then_cr", "a\n\rb", {"a", "", "b"}},
                      ItemCase{"crlf_crlf", "\r\n\r\n", {"", ""}}),
    [](const auto& p) { return std::string(p.param.name); });

// After the closing quote the reader skips blanks and takes at most one delimiter. So "x",,y keeps
// an empty item for the second comma, and in "ab"cd,e the text cd starts an item of its own.
// Without a closing quote the item runs to the end of the input, commas and line ends included.
INSTANTIATE_TEST_SUITE_P(
    Quoted, ItemReaderTest,
    ::testing::Values(
        ItemCase{"comma_inside", "\"a,b\",c\r\n", {"a,b", "c"}},
        ItemCase{"spans_lines", "\"line1\r\nline2\"\r\nnext\r\n", {"line1\r\nline2", "next"}},
        // A line feed that does not follow a carriage return is dropped inside quotes too.
        ItemCase{"lone_lf_inside_dropped", "\"a\nb\"\nc", {"ab", "c"}},
        ItemCase{"lone_lf_after_the_quote_dropped", "\"\nab\n\n\"", {"ab"}},
        ItemCase{"crlf_inside_kept_lone_lf_dropped", "\"a\r\n\nb\"", {"a\r\nb"}},
        ItemCase{"blanks_inside_kept", "\"  a  \"", {"  a  "}},
        ItemCase{"empty", "\"\",x", {"", "x"}},
        ItemCase{"after_blanks_and_tabs", " \t\"q\",r", {"q", "r"}},
        ItemCase{"blanks_then_comma", "\"x\"   ,y", {"x", "y"}},
        ItemCase{"blanks_then_crlf", "\"x\"  \r\ny", {"x", "y"}},
        ItemCase{"blanks_then_lf", "\"x\"  \ny", {"x", "y"}},
        ItemCase{"one_delimiter_only", "\"x\",,y", {"x", "", "y"}},
        ItemCase{"crlf_then_blank_line", "\"x\"\r\n\r\ny", {"x", "", "y"}},
        ItemCase{"text_after_closing_quote", "\"ab\"cd,e", {"ab", "cd", "e"}},
        ItemCase{"unterminated", "\"abc,def\r\nghi", {"abc,def\r\nghi"}},
        ItemCase{"ends_after_quote", "x,\"", {"x", ""}}),
    [](const auto& p) { return std::string(p.param.name); });

// A UTF-8 byte-order mark is skipped at the very start of the file, and only there.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    ByteOrderMark, ItemReaderTest,
    ::testing::Values(
        ItemCase{"at_the_start", "\xEF\xBB\xBF" "1\r\nLamp\r\n", {"1", "Lamp"}},
        ItemCase{"alone", "\xEF\xBB\xBF", {}},
        ItemCase{"before_a_quoted_item", "\xEF\xBB\xBF\"a,b\"", {"a,b"}},
        ItemCase{"before_an_empty_line", "\xEF\xBB\xBF\r\nx", {"", "x"}},
        ItemCase{"on_a_later_line_kept", "a\r\n\xEF\xBB\xBF" "b", {"a", "\xEF\xBB\xBF" "b"}},
        ItemCase{"twice_only_the_first", "\xEF\xBB\xBF\xEF\xBB\xBF" "a", {"\xEF\xBB\xBF" "a"}},
        ItemCase{"part_of_a_mark_kept", "\xEF\xBB" "a", {"\xEF\xBB" "a"}}),
    [](const auto& p) { return std::string(p.param.name); });
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    NulAndCtrlZ, ItemReaderTest,
    ::testing::Values(
        ItemCase{"nul_dropped", "a\0b,c"s, {"ab", "c"}},
        ItemCase{"only_nuls", "\0\0\0"s, {}},
        ItemCase{"nul_between_cr_and_lf", "a\r\0\nb"s, {"a", "b"}},
        ItemCase{"nul_in_quotes", "\"a\0b\""s, {"ab"}},
        ItemCase{"nul_between_cr_and_lf_in_quotes", "\"a\r\0\nb\""s, {"a\r\nb"}},
        ItemCase{"nuls_before_item", "\0 \0x"s, {"x"}},
        ItemCase{"trailing_nuls", "a\r\n\0\0"s, {"a"}},
        ItemCase{"ctrlz_after_item", "a,b\x1a,c", {"a", "b"}},
        ItemCase{"ctrlz_after_line", "a\r\n\x1aignored\r\n", {"a"}},
        ItemCase{"ctrlz_first", "\x1a" "abc", {}},
        ItemCase{"ctrlz_inside_item", "ab \x1a" "cd", {"ab"}},
        ItemCase{"ctrlz_inside_quotes", "\"ab\x1a" "cd\",e", {"ab"}},
        ItemCase{"ctrlz_after_comma", "a,\x1a", {"a"}}),
    [](const auto& p) { return std::string(p.param.name); });
// clang-format on

void ExpectPastEnd(ItemReader& reader) {
  // ASSERT_TRUE leaves only this helper, not the calling test, and compiles only because the
  // helper returns void.
  ASSERT_TRUE(reader.AtEnd());
  try {
    reader.ReadItem();
    // Reached only when ReadItem returns normally. An exception of another type passes the catch
    // below and GoogleTest reports it as a failure.
    ADD_FAILURE() << "no failure at the end";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), kInputPastEndOfFile);
    EXPECT_STREQ(e.what(), "Input past end of file");
  }
}

TEST(ItemReader, ReadingAtTheEndFails) {
  // None of these inputs holds an item, though three of them are not empty: Ctrl-Z ends the input
  // where it stands, and NUL bytes are dropped. The literal is split after \x1a because a hex
  // escape takes in every hex digit that follows, and a, b and c are hex digits.
  for (const std::string& bytes : {""s, "\x1a"s,
                                   "\x1a"
                                   "abc\r\n"s,
                                   "\0"s}) {
    ItemReader reader(bytes);
    ExpectPastEnd(reader);
  }
  // The final CR LF closes the item "b" and must not open a third, so the end is reached right
  // after the second read.
  ItemReader reader("a\r\nb\r\n");
  EXPECT_FALSE(reader.AtEnd());
  EXPECT_EQ(reader.ReadItem(), "a");
  EXPECT_FALSE(reader.AtEnd());
  EXPECT_EQ(reader.ReadItem(), "b");
  ExpectPastEnd(reader);
  ExpectPastEnd(reader);  // and stays at the end
}

// Text is added after what the string already holds, blanks are written unchanged, and an empty
// text still yields a CR LF, which keeps later lines at their positions.
TEST(AppendLine, WritesTextThenCrLf) {
  std::string out = "x";
  AppendLine(out, "ab");
  AppendLine(out, "");
  AppendLine(out, " 888 ");
  EXPECT_EQ(out, "xab\r\n\r\n 888 \r\n");
}

// The two empty lines in a row must come back as two items, and the last CR LF must not add a
// seventh. The lines have no blanks at their ends, because unquoted ones would be lost: " 888 "
// reads back as "888".
TEST(AppendLine, LinesReadBackAsItems) {
  const std::vector<std::string> lines = {"888", "/home/user/times.txt", "yes", "", "", "x y"};
  std::string file;
  for (const auto& line : lines) AppendLine(file, line);
  EXPECT_EQ(ReadAll(file), lines);
}

}  // namespace
}  // namespace korvel
