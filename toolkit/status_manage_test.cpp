#include "toolkit/status_manage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace NS_ZEQ {
namespace {

// The states as a text of '0' and '1', one character per entry.
std::string Text(const CStatusManage& list)
{
  std::string text;
  for (int i = 0; i < list.GetCount(); ++i) {
    text.push_back(list.GetAt(i) ? '1' : '0');
  }
  return text;
}

// A single list holds at most one set entry, and that entry is the selected one.
void ExpectSingleInvariant(const CStatusManageSingle& list)
{
  int set = 0;
  for (int i = 0; i < list.GetCount(); ++i) {
    if (list.IsSet(i)) {
      ++set;
      EXPECT_EQ(list.GetSelected(), i) << Text(list);
    }
  }
  EXPECT_EQ(set, list.GetSelected() >= 0 ? 1 : 0) << Text(list);
}

TEST(StatusManageTest, LoadFromTextResizesAndKeepsOldStates)
{
  CStatusManageMul list;
  EXPECT_EQ(list.LoadFromText(L"0110"), 4);
  EXPECT_EQ(Text(list), "0110");
  // Shorter: cut; characters other than '1' keep the state the entry had.
  EXPECT_EQ(list.LoadFromText(L"1x0"), 3);
  EXPECT_EQ(Text(list), "111");
  // Longer: new entries start unset.
  EXPECT_EQ(list.LoadFromTextA("00001"), 5);
  EXPECT_EQ(Text(list), "11101");
  // Null and empty texts change nothing.
  EXPECT_EQ(list.LoadFromText(nullptr), 0);
  EXPECT_EQ(list.LoadFromText(L""), 0);
  EXPECT_EQ(list.LoadFromTextA(nullptr), 0);
  EXPECT_EQ(list.LoadFromTextA(""), 0);
  EXPECT_EQ(Text(list), "11101");
}

TEST(StatusManageTest, SetCountKeepsOrClearsStates)
{
  CStatusManageMul list;
  list.LoadFromTextA("1011");
  list.SetCount(6, 0);
  EXPECT_EQ(Text(list), "101100");
  list.SetCount(2, 0);
  EXPECT_EQ(Text(list), "10");
  list.SetCount(3, 1);
  EXPECT_EQ(Text(list), "000");
  list.SetCount(-5, 0);
  EXPECT_EQ(list.GetCount(), 0);
}

TEST(StatusManageTest, EntryOperations)
{
  CStatusManageMul list;
  list.SetCount(4, 1);
  EXPECT_EQ(list.Toggle(1), 0);
  EXPECT_EQ(list.Toggle(1), 1);
  EXPECT_EQ(list.Set(2), 2);
  EXPECT_EQ(list.Set(3), 3);
  EXPECT_EQ(Text(list), "0011");
  EXPECT_EQ(list.Reset(3), 3);
  EXPECT_EQ(Text(list), "0010");
  list.PushBack(1);
  list.Insert(0, 1);
  list.Insert(99, 1);  // past the end: appended
  EXPECT_EQ(Text(list), "1001011");
  list.Erase(1);
  list.Erase(99);
  EXPECT_EQ(Text(list), "101011");
  EXPECT_EQ(list.ResetAll(), 6);
  EXPECT_EQ(Text(list), "000000");
  list.Clear();
  EXPECT_EQ(list.GetCount(), 0);
}

TEST(StatusManageTest, IndexesOutsideTheListChangeNothing)
{
  CStatusManageMul list;
  list.LoadFromTextA("101");
  EXPECT_EQ(list.Toggle(3), 0);
  EXPECT_EQ(list.Toggle(-1), 0);
  list.Set(7);
  list.Reset(-2);
  list.Erase(-1);
  EXPECT_EQ(Text(list), "101");
  EXPECT_EQ(list.GetAt(3), 0);
  EXPECT_EQ(list.GetAt(-1), 0);
}

TEST(StatusManageTest, EraseRange)
{
  struct Case {
    int first, last;
    const char* result;
  };
  const Case cases[] = {
      {1, 3, "101"}, {0, 5, ""}, {2, 2, "11001"}, {3, 99, "110"}, {-4, 1, "1001"}, {4, 2, "11001"},
  };
  for (const Case& c : cases) {
    CStatusManageMul list;
    list.LoadFromTextA("11001");
    list.EraseRange(c.first, c.last);
    EXPECT_EQ(Text(list), c.result) << c.first << ".." << c.last;
  }
}

// The grid's column lists rely on these exact cases of the multiple-choice list.
TEST(StatusManageTest, ColumnStateCases)
{
  CStatusManageMul list;
  list.LoadFromTextA("101");
  list.SetCount(5, 0);
  EXPECT_EQ(Text(list), "10100");
  list.LoadFromTextA("101");
  list.SetCount(2, 0);
  EXPECT_EQ(Text(list), "10");
  list.SetCount(4, 1);
  EXPECT_EQ(Text(list), "0000");
  list.Insert(list.GetCount(), 1);
  EXPECT_EQ(Text(list), "00001");
  list.Erase(list.GetCount());
  EXPECT_EQ(Text(list), "00001");
}

// A list that counts the calls its base makes through the virtual operations.
class CountingList : public CStatusManageMul {
public:
  int Reset(int i) override
  {
    ++resets;
    return CStatusManageMul::Reset(i);
  }
  void PushBack(uint8_t value) override
  {
    ++pushes;
    CStatusManageMul::PushBack(value);
  }
  int resets = 0;
  int pushes = 0;
};

TEST(StatusManageTest, UncheckAllAndAppendingInsertGoThroughTheVirtualOperations)
{
  CountingList list;
  CStatusManage& base = list;
  base.LoadFromTextA("111");
  EXPECT_EQ(base.ResetAll(), 3);
  EXPECT_EQ(list.resets, 3);
  base.Insert(3, 1);
  base.Insert(0, 1);
  EXPECT_EQ(list.pushes, 1);
  EXPECT_EQ(Text(list), "10001");
}

TEST(StatusManageSingleTest, ToggleMovesTheSelection)
{
  CStatusManageSingle list;
  list.SetCount(6, 1);
  EXPECT_EQ(list.GetSelected(), -1);
  list.Set(2);
  EXPECT_EQ(list.Toggle(4), 0);
  EXPECT_EQ(Text(list), "000010");
  EXPECT_EQ(list.GetSelected(), 4);
  EXPECT_EQ(list.Toggle(4), 1);
  EXPECT_EQ(Text(list), "000000");
  EXPECT_EQ(list.GetSelected(), -1);
  EXPECT_EQ(list.Toggle(0), 0);
  EXPECT_EQ(list.GetSelected(), 0);
  ExpectSingleInvariant(list);
}

TEST(StatusManageSingleTest, RemoveRangeAndEraseFollowTheSelection)
{
  CStatusManageSingle list;
  list.SetCount(6, 1);
  list.Set(5);
  list.RemoveRange(1, 3);
  EXPECT_EQ(list.GetCount(), 4);
  EXPECT_EQ(list.GetSelected(), 3);
  EXPECT_EQ(Text(list), "0001");

  list.RemoveRange(2, 4);  // the selected entry among them
  EXPECT_EQ(list.GetSelected(), -1);
  EXPECT_EQ(Text(list), "00");

  list.Set(0);
  list.Erase(0);
  EXPECT_EQ(list.GetSelected(), -1);
  EXPECT_EQ(Text(list), "0");

  list.SetCount(4, 1);
  list.Set(2);
  list.Erase(0);  // before the selection
  EXPECT_EQ(list.GetSelected(), 1);
  list.Erase(2);  // after it
  EXPECT_EQ(list.GetSelected(), 1);
  list.Erase(9);  // beyond the list
  EXPECT_EQ(Text(list), "01");
  ExpectSingleInvariant(list);
}

TEST(StatusManageSingleTest, InsertAndPushBack)
{
  CStatusManageSingle list;
  list.SetCount(3, 1);
  list.Set(1);
  list.Insert(1, 0);  // at the selected entry: the selection moves up with it
  EXPECT_EQ(list.GetSelected(), 2);
  EXPECT_EQ(Text(list), "0010");
  list.Insert(3, 0);  // after it: stays
  EXPECT_EQ(list.GetSelected(), 2);
  list.Insert(0, 1);  // a set entry takes the selection
  EXPECT_EQ(list.GetSelected(), 0);
  EXPECT_EQ(Text(list), "100000");
  list.PushBack(1);
  EXPECT_EQ(list.GetSelected(), 6);
  list.Insert(42, 1);  // past the end: appended as PushBack does
  EXPECT_EQ(list.GetSelected(), 7);
  EXPECT_EQ(Text(list), "00000001");
  list.PushBack(0);
  EXPECT_EQ(list.GetSelected(), 7);
  ExpectSingleInvariant(list);
}

TEST(StatusManageSingleTest, ResetSetCountClearAndUnsupportedLoads)
{
  CStatusManageSingle list;
  list.SetCount(5, 1);
  list.Set(3);
  list.Reset(1);  // not the selected entry: nothing
  EXPECT_EQ(list.GetSelected(), 3);
  list.Reset(3);
  EXPECT_EQ(list.GetSelected(), -1);

  list.Set(3);
  list.SetCount(8, 0);  // kept
  EXPECT_EQ(list.GetSelected(), 3);
  EXPECT_TRUE(list.IsSet(3));
  list.SetCount(3, 0);  // no longer exists
  EXPECT_EQ(list.GetSelected(), -1);
  list.Set(2);
  list.SetCount(3, 1);  // cleared
  EXPECT_EQ(list.GetSelected(), -1);
  EXPECT_EQ(Text(list), "000");

  list.Set(1);
  EXPECT_EQ(list.LoadFromText(L"111"), 0);
  EXPECT_EQ(list.LoadFromTextA("111"), 0);
  EXPECT_EQ(Text(list), "010");
  list.Clear();
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.GetSelected(), -1);
}

TEST(StatusManageSingleTest, ThroughTheBaseTheInvariantHolds)
{
  CStatusManageSingle single;
  CStatusManage& list = single;
  list.SetCount(6, 1);
  list.Set(1);
  list.Set(4);
  EXPECT_EQ(Text(list), "000010");
  EXPECT_EQ(list.ResetAll(), 6);
  EXPECT_EQ(single.GetSelected(), -1);
  list.Set(5);
  list.EraseRange(0, 2);  // the base's range removal keeps the selection with its entry
  EXPECT_EQ(single.GetSelected(), 3);
  ExpectSingleInvariant(single);

  CStatusManageSingle copy = single;
  EXPECT_EQ(copy.GetSelected(), 3);
  EXPECT_EQ(Text(copy), Text(single));
}

}  // namespace
}  // namespace NS_ZEQ
