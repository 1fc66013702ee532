// The record grid's search, without windows: what the search dialog's four conditions find in a
// test's statistics (a record position, counted from 0), and whether an opened file is a filtered
// copy, which the search refuses.
//
// Sound form: a found position is an optional value, so the first record (position 0) can be
// found; record numbers 0 and 1 and a time of 0 ms all find the first record.
//
// Stateless functions; the statistics' cursor moves, so the caller's thread must own them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class CDataStatistics;

namespace gridview {

enum class SearchBy { kNone, kRecordNumber, kTestTime, kStep, kCycle };

struct SearchRequest {
  SearchBy by = SearchBy::kNone;
  // kRecordNumber: the record number; kTestTime: milliseconds; kStep and kCycle: the 0-based
  // entry of the dialog's list (step index, cycle index).
  int64_t value = 0;
};

// The position of the record that carries the sequence number `seq` (the record number of the
// file, which skips the numbers of records lost before the file was written); numbers up to 1
// find the first record. Empty when no record carries it.
std::optional<uint32_t> PositionOfSeq(CDataStatistics& statistics, int64_t seq);

// The number typed into the record-number or test-time edit: decimal digits with an optional
// sign, spaces around them allowed; a number beyond the 64-bit range stands as the largest (or
// smallest) one, so that it still lies after the last record. Empty for an empty text and for
// any other character (a decimal point, a letter, a full-width digit).
std::optional<int64_t> ParseSearchNumber(const std::wstring& text);
// The refusal of such a text, in the language (0 Chinese, 1 English).
std::wstring BadSearchNumberText(int language);

// The record position the request finds; empty when it finds none. A test time between two
// steps finds the nearer of the records around it.
std::optional<uint32_t> FindSearchPosition(CDataStatistics& statistics,
                                           const SearchRequest& request);

// Whether a file head (at least 162 bytes) is that of a filtered copy: its 64-bit value at byte
// 154 is 0.
bool IsFilteredCopy(const uint8_t* head);
inline constexpr size_t kFilterMarkOffset = 154;

// The refusal: "过滤的文件无法使用定位功能!" with the caption "错误!".
std::wstring FilteredSearchText();
std::wstring FilteredSearchCaption();

}  // namespace gridview
