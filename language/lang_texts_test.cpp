// Tests of the texts of one language: read like the map they stand for, copies that share until
// changed and never change each other.
#include "language/lang_texts.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace MultiLang {
namespace {

using Reference = std::map<int32_t, std::string>;

// The texts in reading order, as a map to compare with.
Reference Read(const LangTexts& texts)
{
  Reference out;
  int32_t last = INT32_MIN;
  bool first = true;
  for (const auto& [id, text] : texts) {
    EXPECT_TRUE(first || id > last) << id << " after " << last;  // ascending, each id once
    first = false;
    last = id;
    out.emplace(id, text);
  }
  return out;
}

// Ids on both sides of chunk edges, in no order, with the extremes of the id type.
const std::vector<std::pair<int32_t, std::string>> kTexts = {
    {64, "sixty-four"}, {0, ""},           {63, "sixty-three"}, {4704, "last"},
    {-1, "minus one"},  {-65, "far back"}, {INT32_MAX, "max"},  {INT32_MIN, "min"},
    {127, "x"},         {65, "%d V"},      {4096, "\xB5\xE7\xD1\xB9"},
};

TEST(LangTexts, ReadsLikeTheMapOfItsTexts)
{
  LangTexts texts;
  Reference expected;
  EXPECT_TRUE(texts.empty());
  EXPECT_EQ(texts.begin(), texts.end());
  for (size_t i = 0; i < kTexts.size(); ++i) {
    const auto& [id, text] = kTexts[i];
    if (i % 2 == 0)
      texts[id] = text;
    else
      EXPECT_TRUE(texts.emplace(id, text));
    expected[id] = text;
  }
  EXPECT_FALSE(texts.emplace(64, "again"));  // an id keeps its text
  texts[127] += "y";                          // operator[] gives the text itself
  expected[127] = "xy";

  for (const bool frozen : {false, true}) {
    SCOPED_TRACE(frozen ? "frozen" : "own");
    if (frozen)
      texts.Freeze();
    EXPECT_EQ(Read(texts), expected);
    EXPECT_EQ(texts.size(), expected.size());
    for (const int32_t id : {64, -65, INT32_MIN, 4704, 127}) {
      ASSERT_NE(texts.find(id), texts.end()) << id;
      EXPECT_EQ(texts.find(id)->first, id);
      EXPECT_EQ(texts.at(id), expected.at(id));
      EXPECT_EQ(texts.count(id), 1u);
    }
    for (const int32_t id : {1, 62, 66, 128, -2, -64, 4703, INT32_MAX - 1}) {
      EXPECT_EQ(texts.find(id), texts.end()) << id;
      EXPECT_EQ(texts.count(id), 0u) << id;
      EXPECT_THROW(texts.at(id), std::out_of_range) << id;
    }
  }
  // Adding to frozen texts: the new id and the old ones all read.
  texts[66] = "new";
  expected[66] = "new";
  EXPECT_EQ(Read(texts), expected);
  EXPECT_EQ(texts.size(), expected.size());
}

TEST(LangTexts, CopiesShareUntilChangedAndNeverChangeEachOther)
{
  LangTexts original;
  for (const auto& [id, text] : kTexts)
    original[id] = text;
  const Reference before = Read(original);

  // A copy of own texts is a copy: changing either leaves the other as it was.
  LangTexts own_copy = original;
  EXPECT_FALSE(own_copy.Shares(original));
  own_copy[64] = "changed";
  EXPECT_EQ(Read(original), before);
  original[63] = "changed too";
  EXPECT_EQ(own_copy.at(63), "sixty-three");
  original[63] = "sixty-three";

  // Frozen texts are shared by their copies, copied and assigned alike.
  original.Freeze();
  const LangTexts snapshot = original;
  LangTexts assigned;
  assigned = snapshot;
  EXPECT_TRUE(snapshot.Shares(original));
  EXPECT_TRUE(assigned.Shares(snapshot));

  // The first change of a copy makes it stop sharing; the others still share and read as before,
  // whether the change replaced a text, added one to a chunk or added a chunk.
  for (const int32_t id : {64, 62, 100000}) {
    LangTexts changed = snapshot;
    changed[id] = "changed";
    EXPECT_FALSE(changed.Shares(snapshot)) << id;
    EXPECT_EQ(changed.at(id), "changed");
    EXPECT_EQ(Read(snapshot), before) << id;
    EXPECT_TRUE(assigned.Shares(snapshot));
    // Frozen again and copied, the changed texts are shared in turn.
    changed.Freeze();
    const LangTexts next = changed;
    EXPECT_TRUE(next.Shares(changed));
    EXPECT_EQ(Read(next), Read(changed));
  }

  // An object moved to reads the texts and still shares them.
  LangTexts moved = std::move(assigned);
  EXPECT_EQ(Read(moved), before);
  EXPECT_TRUE(moved.Shares(snapshot));
}

}  // namespace
}  // namespace MultiLang
