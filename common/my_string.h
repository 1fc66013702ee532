// The in-house wide string and its narrow copy.
//
// CMyStringW is a growable, zero-terminated wchar_t buffer with the text operations of the shell,
// the grid, the comparison window, the dialogs and the reports. Indexes and counts are
// characters (wchar_t). It never cuts text: appending, formatting, taking a middle part and
// splitting grow the buffer to fit. The capacity (characters without the terminator) starts at
// 2,047, only grows, and grows geometrically in whole steps of 2,048 characters, so appending
// many short texts is linear. A text that lies inside the string's own buffer may be appended or
// assigned. A string belongs to one thread at a time.
//
// CMyStringA is the narrow copy of a CMyStringW in code page 936 (the system's narrow code page):
// characters the code page lacks become '?'.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace NS_ZEQ {

class CMyStringW {
public:
  static constexpr int32_t kDefaultCapacity = 2047;

  CMyStringW();                                           // empty, capacity 2,047
  CMyStringW(const CMyStringW& other);                    // same capacity and text
  CMyStringW(CMyStringW&& other);                         // takes the buffer; other becomes empty
  explicit CMyStringW(const std::wstring& platformText);  // capacity = its length, then its text
  CMyStringW(const wchar_t* text);                        // capacity 2,047 (or more), then the text
  CMyStringW& operator=(const CMyStringW& other);
  CMyStringW& operator=(CMyStringW&& other);
  virtual ~CMyStringW();

  const wchar_t* GetString() const { return m_buffer; }
  int32_t GetLength() const { return m_length; }
  int32_t GetCapacity() const { return m_capacity; }
  bool IsEmpty() const { return m_length == 0; }
  std::wstring ToWString() const { return std::wstring(m_buffer, static_cast<size_t>(m_length)); }

  // Appends the text up to its terminator (null appends nothing). 1, or 0 when the larger
  // buffer cannot be had; then nothing changes.
  int Append(const wchar_t* text);
  int Append(wchar_t character);
  int AppendTo(const std::wstring& platformText);  // appends the platform string's text
  // Replaces the content with the text; the string's own buffer as text changes nothing.
  void Assign(const wchar_t* text);

  // Windows-style printf formatting (see common/win_format.h), never cut.
  void Format(const wchar_t* fmt, ...);
  void AppendFormat(const wchar_t* fmt, ...);
  // Narrow pattern; the result is decoded from code page 936 and replaces the content.
  void FormatA(const char* fmt, ...);
  void FromInt(int32_t value);  // appends "%d"

  // Spreadsheet column letters of a 1-based column: 1 "A", 26 "Z", 27 "AA", 702 "ZZ", 703
  // "AAA". A number below 1 gives an empty string.
  CMyStringW& FromColumnNumber(int32_t column);
  // Full path of the program file (the process's executable); empty when it cannot be had.
  CMyStringW& GetModuleFileName();
  CMyStringW& MakeLower();  // ASCII 'A'..'Z' only
  CMyStringW& Reverse();

  // First index of text at or after start; -1 for a null or empty text, a start outside
  // 0..length, a text that does not fit or does not occur.
  int32_t Find(const wchar_t* text, int32_t start) const;
  int32_t ReverseFind(wchar_t character) const;  // last index of the character, or -1
  // Index of the last '_' in the whole string; -1 when there is none or start is negative.
  int32_t SplitLast(int32_t start) const;

  // Characters from index from up to, not including, to (the tail when to is at or beyond the
  // length); empty when from is negative, not below the length, or not below to.
  CMyStringW Mid(int32_t from, int32_t to) const;
  // Removes count characters at index (the rest of the string when it reaches the end). An
  // index outside the text or a count below 1 changes nothing.
  void Delete(int32_t index, int32_t count);

  CMyStringW& TrimLeft(wchar_t character);
  CMyStringW& TrimRight(wchar_t character);
  CMyStringW& TrimRightStr(const wchar_t* text);  // while the string ends with text
  CMyStringW& TrimHwndPrefix();                   // "hwnd=hwnd=12" -> "12"; other strings unchanged
  CMyStringW& RemoveExtension();                  // everything from the last '.' on
  // Keeps only the characters found in set; the number kept. A null or empty set gives 0 and
  // changes nothing.
  int32_t KeepChars(const wchar_t* set);

  // Splits at every (non-overlapping) occurrence of the separator; empty pieces are kept, n
  // separators give n + 1 pieces. A null or empty separator, or one longer than the string,
  // gives no array and count 0.
  void Split(const wchar_t* separator, std::unique_ptr<CMyStringW[]>& pieces, int32_t& count) const;

  // Regular expressions in the ECMAScript grammar, on an engine whose time and stack never grow
  // exponentially. A pattern that does not compile, one of more than 1,024 characters, one with
  // back-references (they need unbounded backtracking), or a match the engine cannot complete
  // within its limits, counts as no match; nothing throws.
  // True when the whole string matches; false for a null or empty pattern.
  bool RegexCount(const wchar_t* pattern) const;
  // Finds the first run of decimal digits at or after start; puts it into digits and returns
  // the index where it begins, or empties digits and returns -1 (also for a start outside
  // 0..length).
  int32_t RegexNumberAt(int32_t start, CMyStringW& digits) const;
  // Splits at the leftmost matches of the pattern, each search treating the rest as a text of
  // its own; pieces may be empty, an empty string gives one empty piece. An empty match at the
  // place where the search starts moves the search on by one character (it never splits
  // there). Returns the number of pieces; 0 (and out emptied) for a null or empty pattern.
  int32_t RegexSplit(const wchar_t* pattern, std::vector<std::wstring>& out) const;
  // As RegexSplit, each piece appended to out as a string.
  int32_t SplitToArray(const wchar_t* pattern, std::vector<CMyStringW>& out) const;

  // Comparison with a text, as wcscmp (a null text counts as empty).
  int Compare(const wchar_t* text) const;
  bool operator==(const wchar_t* text) const { return Compare(text) == 0; }
  // The leading decimal integer ("%d" rules: blanks, sign, digits); 0 when there is none or it
  // lies beyond the 32-bit range.
  int32_t ToInt() const;

private:
  CMyStringW(const wchar_t* text, size_t count);  // capacity 2,047 or more, exactly that text

  int AppendCount(const wchar_t* text, size_t count);
  bool Reserve(size_t length);  // room for length characters; false when it cannot be had
  void SetLength(int32_t length);

  wchar_t* m_buffer = nullptr;  // owned; m_capacity + 1 characters
  int32_t m_capacity = 0;
  int32_t m_length = 0;
};

class CMyStringA {
public:
  explicit CMyStringA(const CMyStringW& wide);
  CMyStringA(const CMyStringA& other);
  CMyStringA& operator=(const CMyStringA& other);
  virtual ~CMyStringA();

  const char* GetString() const { return m_buffer; }
  int32_t GetLength() const { return m_length; }
  int32_t GetCapacity() const { return m_capacity; }

private:
  void Set(const char* text, size_t count);

  char* m_buffer = nullptr;  // owned; exactly the text plus its terminator
  int32_t m_capacity = 0;
  int32_t m_length = 0;
};

}  // namespace NS_ZEQ
