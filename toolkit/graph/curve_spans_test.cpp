// Cutting a curve's line into dense and sparse pieces, and the column spans of the dense ones.
#include "toolkit/graph/curve_spans.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "toolkit/graph/graph_test_fixture.h"

namespace {

using NS_ZEQ::NS_ZEQ_GRAPH::stColumnSpan;
using NS_ZEQ::NS_ZEQ_GRAPH::stLinePiece;
using NS_ZEQ::NS_ZEQ_GRAPH::stScreenPoint;
using graphtest::JoinPoints;
using Points = std::vector<stScreenPoint>;

// `perColumn` points in each of `columns` columns from x, rising and falling within each column.
Points Dense(int x, int columns, int perColumn)
{
  Points p;
  for (int c = 0; c < columns; ++c)
    for (int k = 0; k < perColumn; ++k)
      p.push_back({x + c, 10 + (k % 2 == 0 ? k : 20 - k)});
  return p;
}

TEST(CurveSpans, SplitsTheLineIntoDenseStretchesAndTheSparsePiecesBetweenThem)
{
  const Points sparse = {{0, 5}, {6, 30}, {12, 2}, {18, 40}};
  const Points sparseAfter = {{40, 5}, {46, 30}};
  struct Case {
    std::string name;
    Points points;
    std::vector<stLinePiece> pieces;
  };
  const std::vector<Case> cases = {
      {"one point", {{3, 3}}, {}},
      {"sparse", sparse, {{0, 3, false}}},
      {"dense", Dense(20, 10, 3), {{0, 29, true}}},
      {"sparse, dense, sparse",
       JoinPoints({sparse, Dense(20, 10, 3), sparseAfter}),
       {{0, 4, false}, {4, 33, true}, {33, 35, false}}},
      {"too few columns", Dense(20, 7, 3), {{0, 20, false}}},
      {"one point per column", Dense(20, 30, 1), {{0, 29, false}}},
      {"a jump of two columns ends a stretch",
       JoinPoints({Dense(20, 10, 2), Dense(31, 10, 2)}),
       {{0, 19, true}, {19, 20, false}, {20, 39, true}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NS_ZEQ::NS_ZEQ_GRAPH::SplitLine(c.points.data(), c.points.size()), c.pieces)
        << c.name;

  // A line running to the left is never cut.
  Points back = Dense(20, 10, 3);
  for (stScreenPoint& p : back)
    p.x = -p.x;
  EXPECT_EQ(NS_ZEQ::NS_ZEQ_GRAPH::SplitLine(back.data(), back.size()),
            (std::vector<stLinePiece>{{0, 29, false}}));
}

// Each segment covers its start and the rows up to the one before its end, in the column of its
// start. The end of the line is left out unless the last segment climbs steeply; the end of a
// piece that does not end the line is drawn.
TEST(CurveSpans, OnePixelSpansHoldWhatTheSegmentsCoverInTheirStartColumns)
{
  const Points p = {{4, 5}, {4, 9}, {5, 2}, {5, 3}, {6, 8}, {6, 9}, {7, 10}, {7, 30}};
  std::vector<stColumnSpan> spans;
  NS_ZEQ::NS_ZEQ_GRAPH::LineColumnSpans(p.data(), 0, p.size() - 1, true, spans);
  EXPECT_EQ(spans, (std::vector<stColumnSpan>{{3, 9}, {2, 7}, {8, 9}, {10, 29}}));
  NS_ZEQ::NS_ZEQ_GRAPH::LineColumnSpans(p.data(), 0, p.size() - 1, false, spans);
  EXPECT_EQ(spans.back(), (stColumnSpan{10, 30}));
  const Points rising = {{4, 30}, {4, 31}, {5, 10}};
  NS_ZEQ::NS_ZEQ_GRAPH::LineColumnSpans(rising.data(), 0, rising.size() - 1, true, spans);
  EXPECT_EQ(spans, (std::vector<stColumnSpan>{{11, 31}, {10, 10}}));

  // At the ends of the pixel range nothing wraps around.
  const Points far = {{0, INT_MIN}, {0, INT_MAX}, {1, INT_MIN}, {1, INT_MIN}};
  NS_ZEQ::NS_ZEQ_GRAPH::LineColumnSpans(far.data(), 0, far.size() - 1, true, spans);
  EXPECT_EQ(spans, (std::vector<stColumnSpan>{{INT_MIN, INT_MAX}, {INT_MIN, INT_MIN}}));
}

// A wide line gives each point a round end as wide as the pen; at the ends of the pixel range the
// piece is left empty rather than wrapping around.
TEST(CurveSpans, WideSpansCoverThePenAroundThePoints)
{
  const Points p = {{10, 20}, {10, 20}};
  int left = 0;
  std::vector<stColumnSpan> spans;
  NS_ZEQ::NS_ZEQ_GRAPH::WideLineColumnSpans(p.data(), 0, 1, 4, left, spans);
  std::vector<stColumnSpan> drawn;
  int firstDrawn = 0;
  for (size_t i = 0; i < spans.size(); ++i) {
    if (spans[i].IsEmpty())
      continue;
    if (drawn.empty())
      firstDrawn = left + static_cast<int>(i);
    drawn.push_back(spans[i]);
  }
  // A disc of radius 2 around the pixel corner (10, 20): the centres of four columns, the outer
  // two only near the middle row.
  EXPECT_EQ(firstDrawn, 8);
  EXPECT_EQ(drawn, (std::vector<stColumnSpan>{{19, 20}, {18, 21}, {18, 21}, {19, 20}}));

  const Points far = {{INT_MAX - 1, 0}, {INT_MAX, 0}};
  NS_ZEQ::NS_ZEQ_GRAPH::WideLineColumnSpans(far.data(), 0, 1, 2, left, spans);
  EXPECT_TRUE(spans.empty());
}

}  // namespace
