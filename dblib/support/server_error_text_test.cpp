#include "dblib/support/server_error_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct CutCase {
  const char* server;  // the server's text
  const char* logged;  // what the log gets
  const char* hidden;  // a value that must not survive ("" when none)
};

// Texts as MariaDB writes them, and the bytes a value may bring along.
const CutCase kCutCases[] = {
    {"Duplicate entry 'abc' for key 'PRIMARY'", "Duplicate entry '?' for key '?'", "abc"},
    {"Duplicate entry '7-BC2024-0001' for key 'barcode'", "Duplicate entry '?' for key '?'",
     "BC2024"},
    {"Incorrect integer value: 'x' for column `vyk63`.`t`.`n` at row 1",
     "Incorrect integer value: '?' for column `vyk63`.`t`.`n` at row 1", ""},
    {"Incorrect datetime value: '2020-99-99' for column `vyk63`.`t`.`d` at row 1",
     "Incorrect datetime value: '?' for column `vyk63`.`t`.`d` at row 1", "2020-99-99"},
    // An escaped quote, a doubled quote and a bare quote inside the value stay inside it.
    {"Duplicate entry 'O\\'Brien' for key 'name'", "Duplicate entry '?' for key '?'", "Brien"},
    {"Duplicate entry 'O''Brien' for key 'name'", "Duplicate entry '?' for key '?'", "Brien"},
    {"Duplicate entry 'O'Brien' for key 'name'", "Duplicate entry '?' for key '?'", "Brien"},
    {"Duplicate entry 'pass word' for key 'PRIMARY'", "Duplicate entry '?' for key '?'", "word"},
    // A value ending in a backslash (the second byte of a code page 936 character may be 0x5C)
    // is cut too much rather than too little.
    {"Duplicate entry 'ab\\' for key 'PRIMARY'", "Duplicate entry '?'", "ab"},
    // An unterminated quote (the server cut a long value) is cut to the end.
    {"Data too long for column 'c' at row 1: 'very long secr", "Data too long for column '?' at row 1: '?'",
     "secr"},
    {"Incorrect string value: \"\\xE4\\xB8 pwd\" for column `c`", "Incorrect string value: '?' for column `c`",
     "pwd"},
    // A syntax error quotes the statement, quotes and all; it goes as one part.
    {"You have an error in your SQL syntax; check the manual that corresponds to your MariaDB "
     "server version for the right syntax to use near ''secret', 'x'' at line 1",
     "You have an error in your SQL syntax; check the manual that corresponds to your MariaDB "
     "server version for the right syntax to use near '?' at line 1",
     "secret"},
    // A part after "near " that opens with a double quote, and one after the last mark, are
    // cut so that a second cut finds nothing more to join (their marks once made it read the
    // logged text as one syntax part).
    {"near \"a 2\" x' at line", "near '?' at line", "a 2"},
    {"near 'a' at line \"b\" at line", "near '?' at line", "b"},
    {"Table 'vyk63.no_such' doesn't exist", "Table '?' doesn't exist", ""},
    {"Lost connection to server during query", "Lost connection to server during query", ""},
    {"", "", ""},
    {"'", "'?'", ""},
};

TEST(ServerErrorText, EveryQuotedPartIsCutOut)
{
  for (const CutCase& c : kCutCases) {
    SCOPED_TRACE(c.server);
    std::string cut = VYK90::CutQuotedValues(c.server);
    EXPECT_EQ(cut, c.logged);
    if (*c.hidden) {
      EXPECT_EQ(cut.find(c.hidden), std::string::npos);
    }
    // Cutting again changes nothing: a logged text can be passed through once more.
    EXPECT_EQ(VYK90::CutQuotedValues(cut), cut);
  }
}

TEST(ServerErrorText, TheNumberStaysInFrontOfTheCutText)
{
  EXPECT_EQ(VYK90::ServerErrorText(1062, "Duplicate entry 'abc' for key 'PRIMARY'"),
            "[1062] Duplicate entry '?' for key '?'");
  EXPECT_EQ(VYK90::ServerErrorText(0, "not connected"), "not connected");
}

// The errors whose quoted parts are names the library sent itself, never values, keep them, so
// that the log says which column an older schema lacks and which setting a row is too long for.
TEST(ServerErrorText, NamesOfAMissingColumnAndOfThePacketLimitStay)
{
  const struct {
    unsigned code;
    const char* server;
    const char* logged;
  } cases[] = {
      {1054, "Unknown column 'insert_time' in 'field list'",
       "[1054] Unknown column 'insert_time' in 'field list'"},
      {1054, "Unknown column 'test_len' in 'where clause'",
       "[1054] Unknown column 'test_len' in 'where clause'"},
      {1153, "Got a packet bigger than 'max_allowed_packet' bytes",
       "[1153] Got a packet bigger than 'max_allowed_packet' bytes"},
      {1062, "Duplicate entry 'insert_time' for key 'PRIMARY'", "[1062] Duplicate entry '?' for key '?'"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(VYK90::ServerErrorText(c.code, c.server), c.logged) << c.server;
}

}  // namespace
