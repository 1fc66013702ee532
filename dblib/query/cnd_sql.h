// The WHERE and ORDER BY text of the condition searches, made from a QueryCnd.
//
// Caller texts never enter the text: every value is a '?' placeholder whose value is kept beside
// the text, in order, and bound when the statement is filled (Bind). A containment match is a
// LIKE on the value with '%' before and after it (ContainsTerm); '%', '_' and '\' inside the
// value are escaped, so they match themselves. Numbers and times are bound as numbers.
//
// The parts, joined with AND, in this order: the device numbers of kind 7 (non-zero ones, OR'ed);
// the start-time window of kinds 10 and 11 (both bound `bgn_time`); the middle-machine serial
// numbers of kind 6 when kind 7 is not set (the test tables carry no serial number: the term
// selects the middle machines of `vyk902_mid` that have one of them); unless `leaveOutText`, the
// channels of kind 1 and the creator, batch and description terms of kinds 2 to 4, joined with OR
// when kind 9 is set and AND otherwise; always the test-row condition `data_type`=0. Then the
// ordering by start time, newest first. A channel entry whose unit and channel are both 0 selects
// every channel.
//
// Pure functions of the record; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dblib/core/sql_statement.h"
#include "dblib/support/query_records.h"

namespace DovrelQuery {

struct CndSql {
  struct Bound {
    bool isText = false;
    std::string text;
    uint64_t number = 0;
  };
  std::string text;  // " WHERE ... ORDER BY bgn_time DESC", with '?' for every value
  std::vector<Bound> values;

  // Fills the next value placeholders of `sql` with the values, in order.
  void Bind(SqlStatement& sql) const;
};

CndSql BuildCndSQL(const QueryCnd& cnd, bool leaveOutText);

// A LIKE pattern that finds `value` anywhere: '%' + value with '\', '%' and '_' escaped + '%'.
// The value is code page 936 text: the second byte of a double-byte character is its own, never
// escaped.
std::string ContainsPattern(const std::string& value);

// "<column> LIKE ?" for a column of code page 936 text (kept byte for byte in a latin1 column)
// and a ContainsPattern: matched character by character, so that no character is found across
// two (the second byte of one and the first of the next), and byte-exact as the columns compare.
std::string ContainsTerm(const char* column);

}  // namespace DovrelQuery
