// Reads an existing .xlsx package (a report template) into the workbook model: with minizip for
// the package and TinyXML for its parts.
//
// Carried over: the sheets in their order with their names, cell values (numbers, shared and
// inline texts, booleans, formulas with their cached number), merged ranges, column widths, row
// heights of rows with a height of their own, frozen panes and each cell's look (font name,
// size, bold, italic, underline and an RGB colour; solid fills with an RGB colour; the four
// sides and the diagonals of its borders with an RGB colour; horizontal and vertical alignment,
// wrapping; the number format).
//
// Not carried over: pictures, charts and other drawings, comments, hyperlinks, conditional
// formats, data validation, defined names, print and page settings, protection, hidden rows and
// columns, the default look of whole rows and columns, theme and indexed colours (such parts
// take the default colour), other fill patterns and gradients, the runs of rich text (their text
// is kept as one plain text), a shared formula's text in the cells that only refer to it (their
// cached value is kept), and runs of blanks inside texts (TinyXML condenses them to one).
//
// The package is outside input: part sizes, the inflated total, nesting, attributes, sheets,
// rows, cells, merged ranges, style records and the bytes of text copied out of the parts (a
// shared string or format counts once for every cell or cell format that refers to it) are
// bounded, cell references are checked against the sheet's
// limits, and anything unreadable fails the load instead of being guessed.
#pragma once

#include <functional>
#include <string>

#include "toolkit/workbook/workbook_model.h"

namespace NS_ZEQ {

enum class XlsxLoadStatus {
  kOk,
  kNotPackage,  // not a zip file, or a part could not be read
  kNoWorkbook,  // no workbook part or no sheet
  kBadPart,     // a part that is not well-formed XML, too large, too deep or too wide, or a
                // template beyond the reader's bounds (inflated bytes, sheets, rows, cells, merges)
};

// Reads one part of the package by name into out; false when it is missing or unreadable.
using XlsxPartReader = std::function<bool(const std::string& name, std::string& out)>;

// book must be empty; on failure it may hold some sheets and must be dropped. A failed load of a
// file is logged with the path and the cause. `why`, when given, receives the cause in words
// (code page 936; empty on success).
XlsxLoadStatus LoadWorkbookXlsx(const std::string& utf8Path, CWorkbook& book,
                                const char** why = nullptr);
XlsxLoadStatus LoadWorkbookParts(const XlsxPartReader& read, CWorkbook& book,
                                 const char** why = nullptr);

}  // namespace NS_ZEQ
