// Curve groups and their text form in the parameter profile (keys CurveGroups and
// ContrastCurveGroups).
//
// Text form (wide): groups joined by ";"; a group is eight parts joined by "_":
//   name _ X column type ("%d") _ X start ("%f") _ X end ("%f") _ Y1 _ Y2 _ Y3 _ Y4
// and an axis part is "[{type}:{first values}:{second values}:{fourth values}:{starts}:{ends}]",
// each list one entry per item joined by ",". An axis of type 0 is "[{0}:{0}:{0}:{-1}:{0}:{0}]",
// an axis with a type and no items "[{%d}:{0}:{0}:{-1}:{0}:{0}]]". Group names never hold any of
// "{[, _;]:" (the group editor refuses them), so a valid name never breaks the form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One curve of a Y axis. The text carries the colour, the shown flag and the sub-channel; the
// name stays empty.
struct CurveGroupItem {
  uint32_t color = 0;       // 0x00BBGGRR
  int32_t shown = 1;        // 1 drawn, 0 hidden
  std::wstring name;
  int32_t subChannel = -1;  // -1 for a column without sub-channels, else zero-based

  bool operator==(const CurveGroupItem&) const = default;
};

struct CurveGroup {
  struct Range {
    double start = 0;
    double end = 0;
    bool operator==(const Range&) const = default;
  };

  int32_t xType = 0;
  int32_t yTypes[4] = {0, 0, 0, 0};
  std::wstring name;
  Range xRange;
  Range yRanges[4];
  std::vector<CurveGroupItem> items[4];  // one list per Y axis

  // Value equality without the Y3 and Y4 ranges: a group whose only change is one of those
  // ranges counts as unchanged.
  bool operator==(const CurveGroup& other) const;
};

// Reads the text into groups (cleared first). True when at least one group was read and no
// malformed group was met. A piece that does not split into eight parts is logged and skipped;
// any other malformed group ends the parse with false (the groups before it stay in the list).
bool tarvox_ConvertToCurveGroups(const std::wstring& text, std::vector<CurveGroup>& groups);

// The text form of the groups in list order; an empty list gives the empty text.
std::wstring CurveGroupsToString(const std::vector<CurveGroup>& groups);
