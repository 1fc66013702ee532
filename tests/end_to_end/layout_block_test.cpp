// The layout block written into real test-data files, read back through the data cache.
#include "program/settings/layout_block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "platform/base/file_io.h"
#include "program/data/data_cache.h"
#include "program/settings/settings_test_support.h"
#include "tests/support/qdr_file_writer.h"
#include "tests/support/small_tmpfs.h"

namespace {

using settingstest::ReadFile;
using settingstest::WriteFile;
using testsupport::Qdr9022FileDesc;

// FileDescOf gives each record one value under this id, 25 plus the record's index, next to the
// fixed fields.
constexpr uint32_t kTemp = 0x01700028;
// Byte position in the head where ViewLayoutSeg begins. It must follow the head's structure,
// because BytesWithoutBlockFields blanks 16 bytes from here.
constexpr uint64_t kBlockOffsetField = 359;

// A file of `count` records followed by a test section and a DCIR section.
Qdr9022FileDesc FileDescOf(uint64_t count = 40)
{
  Qdr9022FileDesc fileDesc;
  fileDesc.varIds = {kTemp};
  fileDesc.steps = {{1, 1}, {2, 2}};
  for (uint64_t i = 0; i < count; ++i) {
    testsupport::Qdr9022Fixed f;
    // The first half of the records goes to step 1 and the rest to step 2: with 40 records,
    // indexes 0 to 19 and 20 to 39. The sequence number starts at 1, not 0.
    f.stepNo = i < count / 2 ? 1 : 2;
    f.stepType = f.stepNo;
    f.seq = static_cast<uint32_t>(i + 1);
    // Voltage and temperature both rise with the index, so a record that is lost, repeated or
    // shifted shows up when two results of Records() are compared.
    f.voltage = 3.0f + 0.01f * static_cast<float>(i);
    const auto rec = testsupport::Qdr9022Record(fileDesc.varIds, f, {{kTemp, 25.0f + i}});
    fileDesc.records.insert(fileDesc.records.end(), rec.begin(), rec.end());
  }
  fileDesc.tests = {testsupport::MakeTestInfo(9)};
  // The DCIR section is a single record with default fixed fields and no values for its variable.
  // It gives the file a further section whose bytes must survive the write.
  fileDesc.dcr = testsupport::Qdr9022Record(fileDesc.varIds, testsupport::Qdr9022Fixed{});
  return fileDesc;
}

// Builds a layout whose content and packed size depend on the number of curves, so that one block
// can be told from another. Three curves get end values 100, 200 and 300 and LocateSN 3; with 0
// curves the record column is still there, so there is still something to store.
ViewLayout Layout(size_t curves)
{
  ViewLayout v;
  for (size_t i = 0; i < curves; ++i) {
    CurveSetting c;
    c.strName = "曲线" + std::to_string(i);
    c.dwVarY1 = 0x01700024;
    c.dEndX = 100.0 * static_cast<double>(i + 1);
    v.curves.push_back(c);
  }
  v.recordColumns = {{0x0140000A, 1, 0xFF, -1, 100}};
  v.LocateSN = static_cast<int32_t>(curves);
  return v;
}

// The values compared before and after a write. Exact comparison of the doubles is right here,
// because both sides are decoded from what must be the same bytes.
struct Record {
  uint32_t seq;
  double voltage;
  double temperature;
  bool operator==(const Record&) const = default;
};

// The helpers all work on one file, t.qdr in the test's folder, so a new Write replaces the file
// of the previous case. PathOf is made public because the case lambdas call it through a
// LayoutBlockTest reference, which protected access would not allow from a derived test class.
class LayoutBlockTest : public settingstest::SettingsTest {
public:
  using SettingsTest::PathOf;

  std::wstring Write(const Qdr9022FileDesc& fileDesc)
  {
    // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(testsupport::WriteQdr9022File(PathOf("t.qdr"), fileDesc));
    return WPathOf("t.qdr");
  }

  // Every record as the program's cache reads it.
  std::vector<Record> Records()
  {
    // A new cache for each call, so the result comes from the file as it is now and not from what
    // an earlier call had loaded.
    CDataCache cache;
    EXPECT_TRUE(cache.Open(WPathOf("t.qdr")));
    std::vector<Record> out;
    CDataCacheCursor cur{&cache};
    for (bool ok = cur.Seek(0); ok; ok = cur.MoveNext()) {
      uint64_t index = 0;
      const CDataRecord* r = cur.Read(index);
      out.push_back({r->GetDfSerial(), r->GetVoltage(), r->GetTemperature()});
    }
    return out;
  }

  VYK90::st_QDR_HeadInfo_9022 Head()
  {
    // The head is copied out of the byte string, so changing the result does not touch the file;
    // PatchHead does that. The file must hold at least sizeof head bytes.
    VYK90::st_QDR_HeadInfo_9022 head;
    const std::string bytes = ReadFile(PathOf("t.qdr"));
    std::memcpy(&head, bytes.data(), sizeof head);
    return head;
  }

  void PatchHead(const std::function<void(VYK90::st_QDR_HeadInfo_9022&)>& change)
  {
    // Reads the whole file, changes only the head's bytes and writes everything back, so the
    // length and the sections stay as they were. This lets a test record offsets that do not match
    // the data.
    std::string bytes = ReadFile(PathOf("t.qdr"));
    VYK90::st_QDR_HeadInfo_9022 head;
    std::memcpy(&head, bytes.data(), sizeof head);
    change(head);
    std::memcpy(bytes.data(), &head, sizeof head);
    WriteFile(PathOf("t.qdr"), bytes);
  }

  // The file's bytes with the block's offset and length fields blanked.
  std::string BytesWithoutBlockFields(size_t upTo)
  {
    // Pass npos for the whole file, or the size before the write to leave out an appended block.
    // At least 375 bytes must remain, as the 16 blanked bytes start at 359.
    std::string bytes = ReadFile(PathOf("t.qdr")).substr(0, upTo);
    std::memset(bytes.data() + kBlockOffsetField, 0, 16);
    return bytes;
  }
};

TEST_F(LayoutBlockTest, WrittenLayoutLeavesEveryRecordAndSectionIntact)
{
  const std::wstring path = Write(FileDescOf());
  const std::vector<Record> records = Records();
  ASSERT_EQ(records.size(), 40u);
  const std::string before = BytesWithoutBlockFields(std::string::npos);
  const uint64_t size = before.size();

  const ViewLayout layout = Layout(2);
  ASSERT_TRUE(WriteLayoutBlock(path, layout));
  const uint64_t packed = layout.Pack().size();
  // The block starts exactly at the old end of the file, with no gap, and the file grows by the
  // packed length alone.
  EXPECT_EQ(Head().ViewLayoutSeg, (VYK90::SegInfo{size, packed}));
  EXPECT_EQ(std::filesystem::file_size(PathOf("t.qdr")), size + packed);
  EXPECT_EQ(BytesWithoutBlockFields(size), before);
  EXPECT_EQ(Records(), records);
  ViewLayout back;
  ASSERT_TRUE(ReadLayoutBlock(path, back));
  EXPECT_EQ(back, layout);

  // A smaller and then a larger layout replace the block in place.
  for (size_t curves : {0, 5}) {
    // The recorded offset stays at the old size in both rounds. With 0 curves the file must also
    // become shorter, or the tail of the two-curve block would remain behind the new one.
    SCOPED_TRACE(curves);
    const ViewLayout next = Layout(curves);
    ASSERT_TRUE(WriteLayoutBlock(path, next));
    EXPECT_EQ(Head().ViewLayoutSeg, (VYK90::SegInfo{size, next.Pack().size()}));
    EXPECT_EQ(std::filesystem::file_size(PathOf("t.qdr")), size + next.Pack().size());
    EXPECT_EQ(BytesWithoutBlockFields(size), before);
    ASSERT_TRUE(ReadLayoutBlock(path, back));
    EXPECT_EQ(back, next);
  }
  EXPECT_EQ(Records(), records);
}

TEST_F(LayoutBlockTest, AnOffsetInsideTheDataIsNeverCutThere)
{
  const struct {
    const char* what;
    std::function<uint64_t(const VYK90::st_QDR_HeadInfo_9022&, uint64_t)> offset;
  } cases[] = {
      {"zero", [](const auto&, uint64_t) { return 0; }},
      {"inside the head", [](const auto&, uint64_t) { return 359; }},
      {"inside the record region",
       [](const auto& h, uint64_t) { return h.RecordDataSeg.Pos + 44; }},
      {"inside the test section", [](const auto& h, uint64_t) { return h.TestInfoSeg.Pos + 1; }},
      {"past the end of the file", [](const auto&, uint64_t size) { return size + 100; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring path = Write(FileDescOf());
    const std::vector<Record> records = Records();
    const uint64_t size = std::filesystem::file_size(PathOf("t.qdr"));
    // Only the block's fields are changed, so the data stays valid while the recorded offset
    // points to a place where no block may be written.
    PatchHead([&](auto& h) { h.ViewLayoutSeg = {c.offset(h, size), 5000}; });
    const std::string before = BytesWithoutBlockFields(std::string::npos);

    ViewLayout none;
    EXPECT_FALSE(ReadLayoutBlock(path, none));  // 5,000: the file carries no layout

    const ViewLayout layout = Layout(1);
    ASSERT_TRUE(WriteLayoutBlock(path, layout));
    // Whatever offset was recorded, the new block goes to the end of the file. For the offset 100
    // bytes past the end this also means that no hole is left.
    EXPECT_EQ(Head().ViewLayoutSeg, (VYK90::SegInfo{size, layout.Pack().size()}));
    EXPECT_EQ(BytesWithoutBlockFields(size), before);
    EXPECT_EQ(Records(), records);
    ViewLayout back;
    ASSERT_TRUE(ReadLayoutBlock(path, back));
    EXPECT_EQ(back, layout);
  }
}

TEST_F(LayoutBlockTest, ARegionRecordedUpToTheEndGetsItsLengthFirst)
{
  // With an open region last in the file, appended bytes would count as record data, so the
  // region's length has to be fixed when the block is added.
  Qdr9022FileDesc fileDesc = FileDescOf(30);
  fileDesc.regionOffset = 4096;     // the region lies last, after the sections
  fileDesc.storedRegionLength = 0;  // "up to the end of the file"
  const std::wstring path = Write(fileDesc);
  const std::vector<Record> records = Records();
  ASSERT_EQ(records.size(), 30u);
  const uint64_t size = std::filesystem::file_size(PathOf("t.qdr"));

  // The first round closes the region and appends the block. The second finds the region closed
  // and replaces the larger block at the same offset.
  for (size_t curves : {3, 1}) {
    const ViewLayout layout = Layout(curves);
    ASSERT_TRUE(WriteLayoutBlock(path, layout));
    const VYK90::st_QDR_HeadInfo_9022 head = Head();
    EXPECT_EQ(uint64_t{head.RecordDataSeg.Pos}, 4096u);
    EXPECT_EQ(uint64_t{head.RecordDataSeg.Len}, size - 4096);
    EXPECT_EQ(uint64_t{head.ViewLayoutSeg.Pos}, size);
    EXPECT_EQ(Records(), records) << "the block never becomes part of the region";
  }

  // A file written so by an earlier version (region open, block last) is repaired the same way.
  PatchHead([](auto& h) { h.RecordDataSeg.Len = 0; });
  ASSERT_TRUE(WriteLayoutBlock(path, Layout(2)));
  // The file is now longer than size, since it already held the one-curve block. The region's
  // length must therefore end at that block's offset and not at the end of the file.
  EXPECT_EQ(uint64_t{Head().RecordDataSeg.Len}, size - 4096);
  EXPECT_EQ(uint64_t{Head().ViewLayoutSeg.Pos}, size);
  EXPECT_EQ(Records(), records);
}

TEST_F(LayoutBlockTest, FilesThatCannotTakeABlockStayUntouched)
{
  const struct {
    const char* what;
    std::function<void(LayoutBlockTest&)> prepare;
    ViewLayout layout;
  } cases[] = {
      {"older format",
       [](LayoutBlockTest& t) {
         const auto old = testsupport::OldQdrFileBytes(129, 1024, 4000);
         WriteFile(t.PathOf("t.qdr"), std::string(old.begin(), old.end()));
       },
       Layout(1)},
      {"short file", [](LayoutBlockTest& t) { WriteFile(t.PathOf("t.qdr"), "TARVOX"); }, Layout(1)},
      {"sections past the end",
       [](LayoutBlockTest& t) {
         // Cutting 10 bytes leaves the directory naming data beyond the end of the file, so there
         // is no reliable place to put a block.
         t.Write(FileDescOf());
         std::filesystem::resize_file(t.PathOf("t.qdr"),
                                      std::filesystem::file_size(t.PathOf("t.qdr")) - 10);
       },
       Layout(1)},
      {"layout beyond 64 KiB", [](LayoutBlockTest& t) { t.Write(FileDescOf()); }, Layout(600)},
      // Made read-only by its owner: kept also when the superuser, who may open it, runs this.
      {"no write bits",
       [](LayoutBlockTest& t) {
         // Any case placed after this one would start with a t.qdr that has no write bits.
         t.Write(FileDescOf());
         std::filesystem::permissions(t.PathOf("t.qdr"), std::filesystem::perms::owner_read |
                                                             std::filesystem::perms::group_read |
                                                             std::filesystem::perms::others_read);
       },
       Layout(1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare(*this);
    const std::string before = ReadFile(PathOf("t.qdr"));
    EXPECT_FALSE(WriteLayoutBlock(WPathOf("t.qdr"), c.layout));
    // A refusal must come before the first change to the file, head included.
    EXPECT_EQ(ReadFile(PathOf("t.qdr")), before);
  }
  EXPECT_FALSE(WriteLayoutBlock(WPathOf("missing.qdr"), Layout(1)));
  ViewLayout v;
  EXPECT_FALSE(ReadLayoutBlock(WPathOf("missing.qdr"), v));
}

TEST_F(LayoutBlockTest, UnusableRecordedBlocksAreNotRead)
{
  const ViewLayout layout = Layout(2);
  const std::vector<uint8_t> packed = layout.Pack();
  const struct {
    const char* what;
    // The size passed in includes the block. The overflow case sets the offset to 2^64 - 5, where
    // adding a length of 200 wraps round to 195, so a plain check of offset plus length against
    // the size would let it through.
    std::function<void(VYK90::SegInfo&, uint64_t size)> change;
  } cases[] = {
      {"length 0", [](VYK90::SegInfo& s, uint64_t) { s.Len = 0; }},
      {"length above 64 KiB", [](VYK90::SegInfo& s, uint64_t) { s.Len = 65537; }},
      {"length past the end", [](VYK90::SegInfo& s, uint64_t) { s.Len += 1; }},
      {"offset inside the head", [](VYK90::SegInfo& s, uint64_t) { s.Pos = 100; }},
      {"offset past the end", [](VYK90::SegInfo& s, uint64_t size) { s.Pos = size + 1; }},
      {"offset overflows", [](VYK90::SegInfo& s, uint64_t) { s.Pos = ~uint64_t{0} - 4; }},
      {"decodes to fewer bytes",
       [](VYK90::SegInfo& s, uint64_t) {
         // The range still ends where it did and lies inside the file, so bounds checks pass. Only
         // decoding shows that the bytes from one position earlier do not make up a layout of that
         // length.
         s.Pos -= 1;
         s.Len += 1;
       }},
      {"decodes to more bytes", [](VYK90::SegInfo& s, uint64_t) { s.Len -= 1; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Qdr9022FileDesc fileDesc = FileDescOf(4);
    fileDesc.layoutBlock = packed;
    const std::wstring path = Write(fileDesc);
    ViewLayout v;
    // The block is read once unchanged, which shows that the later refusal comes from the changed
    // field alone.
    ASSERT_TRUE(ReadLayoutBlock(path, v));
    ASSERT_EQ(v, layout);
    const uint64_t size = std::filesystem::file_size(PathOf("t.qdr"));
    PatchHead([&](auto& h) { c.change(h.ViewLayoutSeg, size); });
    // A marker value: a failed read must leave the caller's layout as it was, not half filled or
    // reset.
    v.LocateSN = 1234;
    EXPECT_FALSE(ReadLayoutBlock(path, v));
    EXPECT_EQ(v.LocateSN, 1234);
  }
}

TEST_F(LayoutBlockTest, DataEndOfTheDirectory)
{
  VYK90::st_QDR_HeadInfo_9022 head;
  head.RecordDataSeg = {1024, 400};
  head.TestInfoSeg = {1424, 385};
  head.ChlImageSeg = {5000, 0};  // absent: not counted
  // The result is the furthest end of the sections that count: 1024 + 400 = 1424 for the region
  // and 1424 + 385 = 1809 for the tests. The empty section at 5000 would otherwise have won.
  EXPECT_EQ(layout_block::DataEnd(head, 9000), 1809u);
  head.PicInfoSeg = {~uint64_t{0} - 10, 100};
  // Offset plus length would wrap to a small number here. The sum is held at the largest value
  // instead, so the data counts as ending beyond any real file.
  EXPECT_EQ(layout_block::DataEnd(head, 9000), ~uint64_t{0});
  // Shared-memory sections are not in the file; the region and DCIR sections are.
  head.DevInfoSeg = {~uint64_t{0}, 414};
  // The test and picture sections still have their old values but no longer count, which leaves
  // the region's end, 1424.
  EXPECT_EQ(layout_block::DataEnd(head, 9000), 1424u);
  head.AuxDcrInfoSeg = {2000, 88};
  EXPECT_EQ(layout_block::DataEnd(head, 9000), 2088u);
  // A region of length 0 is open and reaches to the end of the file, so the file size given as the
  // second argument is the result.
  head.RecordDataSeg.Len = 0;
  EXPECT_EQ(layout_block::DataEnd(head, 9000), 9000u);
}

// Every failing call of the file interface is reported; an undisturbed write reads back.
TEST_F(LayoutBlockTest, FailuresOfTheFileInterfaceAreReported)
{
  Write(FileDescOf());
  const std::string bytes = ReadFile(PathOf("t.qdr"));
  const std::wstring path = L"/memory/t.qdr";
  const ViewLayout layout = Layout(2);
  const struct {
    platform::FileOp op;
    // Which call of that kind fails. As the second write is expected to fail the operation too, a
    // layout write must make at least two.
    int nth;
  } faults[] = {{platform::FileOp::kOpen, 1},  {platform::FileOp::kSize, 1},
                {platform::FileOp::kRead, 1},  {platform::FileOp::kWrite, 1},
                {platform::FileOp::kWrite, 2}, {platform::FileOp::kTruncate, 1},
                {platform::FileOp::kSync, 1},  {platform::FileOp::kClose, 1}};
  // A failed write keeps every byte of the file, one that holds a block too (which the new,
  // larger block goes over) and one whose block is larger than the new one.
  platform::MemoryFiles written;
  written.SetContents("/memory/t.qdr", bytes);
  ASSERT_TRUE(WriteLayoutBlock(path, Layout(1), written));
  const std::string withSmall = *written.Contents("/memory/t.qdr");
  ASSERT_TRUE(WriteLayoutBlock(path, Layout(8), written));
  const std::string withLarge = *written.Contents("/memory/t.qdr");
  for (const auto& f : faults) {
    for (const std::string* before : {&bytes, &withSmall, &withLarge}) {
      SCOPED_TRACE(testing::Message() << static_cast<int>(f.op) << " #" << f.nth << " of a file of "
                                      << before->size() << " bytes");
      platform::MemoryFiles files;
      files.SetContents("/memory/t.qdr", *before);
      files.FailAt(f.op, f.nth);
      // The file with the large block gets a smaller one and the other two get a larger one, so
      // both shrinking and growing are interrupted by each fault.
      EXPECT_FALSE(WriteLayoutBlock(path, before == &withLarge ? Layout(1) : layout, files));
      // When closing fails, the writes are already done, so only the reported failure is required
      // and not the old content.
      if (f.op != platform::FileOp::kClose) {
        EXPECT_EQ(files.Contents("/memory/t.qdr"), std::optional<std::string>(*before));
      }
    }
  }
  platform::MemoryFiles files;
  files.SetContents("/memory/t.qdr", bytes);
  ASSERT_TRUE(WriteLayoutBlock(path, layout, files));
  ViewLayout back;
  ASSERT_TRUE(ReadLayoutBlock(path, back, files));
  EXPECT_EQ(back.Pack(), layout.Pack());
  files.FailAt(platform::FileOp::kRead);
  EXPECT_FALSE(ReadLayoutBlock(path, back, files));
}

// On a disk that fills as the block grows the file, the file keeps every byte it had.
TEST_F(LayoutBlockTest, ABlockTheFullDiskCannotHoldLeavesTheFileAsItWas)
{
  const std::string disk = PathOf("disk");
  ASSERT_TRUE(std::filesystem::create_directory(disk));
  const std::string file = disk + "/t.qdr";
  const int code = testsupport::RunWithRefusingFolder(
      disk, testsupport::RefusingFolder::kFull,
      [&] {
        testsupport::WriteQdr9022File(file, FileDescOf());
        // A small block is stored while there is still room, so the write on the full disk has to
        // replace an existing block with a larger one.
        WriteLayoutBlock(platform::Utf8ToWide(file), Layout(1));
      },
      [&] {
        const std::string before = ReadFile(file);
        // Without this check a missing file would pass: the write would fail and two empty strings
        // would compare equal.
        if (before.empty())
          return 1;
        if (WriteLayoutBlock(platform::Utf8ToWide(file), Layout(400)))
          return 2;  // 400 curves do not fit in what the full disk has left
        return ReadFile(file) == before ? 0 : 3;
      });
  EXPECT_EQ(code, 0) << "1 no file, 2 written, 3 the file changed";
}

}  // namespace
