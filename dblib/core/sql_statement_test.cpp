/*
 * Checks statements by their finished text, their validity and their wish for a prepared
 * statement, all without a database connection. Most cases fill a short template and compare
 * Template() or Expand() with the exact text expected. A local function does the escaping that
 * Expand() asks of its caller. The cases share no state and can run in any order.
 */
#include "dblib/core/sql_statement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

std::string Escape(const std::string& b)
{
  std::string out;
  for (char c : b) {
    if (c == '\'' || c == '\\')
      out += '\\';
    out += c;
  }
  return out;
}

TEST(SqlStatement, NamesAreWhitelistedAndBackquoted)
{
  // The last two names mark the length limit: two alphabets and twelve letters make 64 bytes, one
  // letter more makes 65.
  struct Case {
    const char* name;
    bool ok;
  } cases[] = {
      {"vyk902_testinfo_h_0000abcd_5", true},
      {"A9", true},
      {"", false},
      {"a b", false},
      {"x`y", false},
      {"t;drop table x", false},
      {"t'", false},
      {"\xCD\xA8", false},
      {"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijkl", true},  // 64
      {"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklm", false},
  };
  for (const Case& c : cases) {
    SqlStatement s("SELECT * FROM {}");
    s.Name(c.name);
    EXPECT_EQ(s.Valid(), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(s.Template(), std::string("SELECT * FROM `") + c.name + "`");
    } else if (*c.name) {
      // The empty name is left out because a search for an empty text succeeds at position 0.
      EXPECT_EQ(s.Template().find(c.name), std::string::npos) << c.name;
    }
  }
}

TEST(SqlStatement, ValuesExpandAsLiteralsAndTheTemplateKeepsPlaceholders)
{
  SqlStatement s("INSERT INTO {} (a,b,c,d,e) VALUES (?,?,?,?,?)");
  // The largest uint64_t would come out as -1 if it passed through the signed member.
  s.Name("t")
      .Value(uint64_t{18446744073709551615u})
      .Value(int64_t{-5})
      .Value(0.1)
      .Text("it's")
      .Null();
  ASSERT_TRUE(s.Valid()) << s.Problem();
  EXPECT_EQ(s.Template(), "INSERT INTO `t` (a,b,c,d,e) VALUES (?,?,?,?,?)");
  EXPECT_EQ(s.Expand(Escape),
            "INSERT INTO `t` (a,b,c,d,e) VALUES (18446744073709551615,-5,0.1,'it\\'s',NULL)");
}

TEST(SqlStatement, PlaceholdersInsideQuotedTextAreText)
{
  SqlStatement s("SELECT '?', \"{}\", `a?`, 'it''s ?', 'x\\'?', ? FROM {}");
  // One name and one value must be enough: if the scan counted the quoted {} or the four quoted
  // '?', they would claim these arguments and leave the statement invalid.
  s.Name("t").Value(int64_t{7});
  ASSERT_TRUE(s.Valid()) << s.Problem();
  EXPECT_EQ(s.Expand(Escape), "SELECT '?', \"{}\", `a?`, 'it''s ?', 'x\\'?', 7 FROM `t`");
}

TEST(SqlStatement, RefusedValuesAndCountsMakeTheStatementInvalid)
{
  const double bad[] = {std::nan(""), std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity()};
  for (double v : bad) {
    SqlStatement s("SELECT ?");
    s.Value(v);
    EXPECT_FALSE(s.Valid());
    EXPECT_EQ(s.Expand(Escape), "");
  }
  EXPECT_FALSE(SqlStatement("SELECT ?, ?").Value(int64_t{1}).Valid());
  EXPECT_FALSE(SqlStatement("SELECT ?").Value(int64_t{1}).Value(int64_t{2}).Valid());
  EXPECT_FALSE(SqlStatement("SELECT * FROM {}").Valid());    // name left open
  EXPECT_FALSE(SqlStatement("SELECT 1").Name("t").Valid());  // more names than slots
  // A refused name does not leave a slot for the next name.
  SqlStatement s("SELECT * FROM {}");
  // The refused name uses up the only slot by putting `?name` there, so "ok" finds none to fill.
  s.Name("a b").Name("ok");
  EXPECT_FALSE(s.Valid());
}

TEST(SqlStatement, DoublesAreLocaleFreeAndRoundTrip)
{
  const double values[] = {0.0, -2.5, 0.1, 1e300, 3.4028234663852886e38, 1.0 / 3.0};
  for (double v : values) {
    std::string text = SqlStatement::FormatDouble(v);
    EXPECT_EQ(text.find(','), std::string::npos) << text;
    // Exact equality is meant, without a tolerance: the shortest form must read back to the same
    // double, even for 1.0 / 3.0.
    EXPECT_EQ(std::stod(text), v) << text;
  }
}

TEST(SqlStatement, BlobsAskForAPreparedStatement)
{
  const char bytes[] = {'a', 0, 'b'};
  EXPECT_TRUE(SqlStatement("SELECT ?").Blob(bytes, 3).WantsPrepared());
  // Text can travel as an escaped literal, so it takes UsePrepared() to ask for parameters.
  EXPECT_FALSE(SqlStatement("SELECT ?").Text("a").WantsPrepared());
  EXPECT_TRUE(SqlStatement("SELECT ?").Text("a").UsePrepared().WantsPrepared());
}

}  // namespace
