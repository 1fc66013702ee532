// Where the DCIR report puts its items: the stored positions ("sheet-row-column" triples joined
// by commas, column 1 = A), the column letters of the settings dialogs (A = 1 .. IV = 256), the
// row numbers they accept, and the items with their header texts.
//
// The DCIR report has nine items (kReportItemsDcir); the DCIR-P report adds the power as a tenth
// (kReportItemsDcirP). Item i is triple i of the stored text.
//
// Stateless functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "program/dcir/dcir_texts.h"

namespace dcir {

enum ReportItem : int {
  kItemStep1 = 0,
  kItemStep2,
  kItemV1,
  kItemV2,
  kItemI1,
  kItemI2,
  kItemDcir,
  kItemGraph,
  kItemChannel,
  kItemPower,  // the DCIR-P report only
};
inline constexpr size_t kReportItemsDcir = 9;
inline constexpr size_t kReportItemsDcirP = 10;

// The settings dialogs offer sheets 1..5, rows 1..50 and columns A..Z; they accept typed rows up
// to kMaxTypedRow and columns up to IV (256).
inline constexpr int32_t kDialogSheets = 5;
inline constexpr int32_t kDialogRows = 50;
inline constexpr int32_t kDialogColumns = 26;
inline constexpr int32_t kMaxTypedRow = 65536;
inline constexpr int32_t kMaxTypedColumn = 256;
// A stored sheet number above this is taken as this one (a hand-edited profile must not make
// the writer add sheets without end).
inline constexpr int32_t kMaxReportSheet = 255;

struct ReportPlace {
  int32_t sheet = 1;
  int32_t row = 1;
  int32_t col = 1;
  bool operator==(const ReportPlace&) const = default;
};

// The places of a stored text of `count` triples (a text of another form gives the triples it
// has, the missing ones at sheet 1, row 1, column 1). Every number below 1 becomes 1; above the
// sheet's limits (kMaxReportSheet, the sheet's last row and column) it becomes that limit.
std::vector<ReportPlace> ParseReportPlaces(const std::wstring& text, size_t count);
// "%d-%d-%d" per place, joined by commas.
std::wstring ReportPlacesText(const std::vector<ReportPlace>& places);
// The place as the settings dialogs show it: a sheet outside 1..5, a row outside 1..65536 or a
// column outside 1..256 becomes 1. Rows and columns past the lists are those a user typed: shown
// as typed, a later Save keeps them.
ReportPlace DialogPlace(ReportPlace place);

// The column of "A".."Z" or two letters "AA".."IV"; 0 for any other text.
int32_t ColumnOfLetters(const std::wstring& letters);
// The letters of a column 1..256; empty outside.
std::wstring LettersOfColumn(int32_t col);
// A typed row: a decimal number 1..65536; 0 for anything else.
int32_t RowOfText(const std::wstring& text);

// The header of an item in the units' language with their unit texts.
std::wstring ReportHeader(ReportItem item, const DcirUnits& units);

}  // namespace dcir
