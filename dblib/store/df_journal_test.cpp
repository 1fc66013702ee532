// The journal of kept blob rows: entries come back exactly as written, and any damage (cut,
// flipped, or an entry whose checksum holds but whose values break a bound) makes the whole file
// refused with its reason, never read in part.
#include "dblib/store/df_journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/crc32.h"
#include "tests/support/temp_dir.h"

namespace {

using DfJournal::Entry;

// A row of `count` records of `length` data bytes of channel `phy`: heads with kind 'U', the test
// and the serial, data bytes that follow the serial.
Entry JournalRow(uint8_t phy, uint32_t firstSn, uint32_t count, uint32_t length, bool books)
{
  Entry e;
  e.table = "vyk902_data_df_blob_00000078";
  VYK90::SetChl(e.chl, 0x82, 1, 0x100, 0x78, 1, phy, 2, 3, 0);
  e.testId = 40 + phy;
  e.firstSn = firstSn;
  e.lastSn = firstSn + count - 1;
  e.count = count;
  e.dataLength = length;
  e.timeUs = 1700000000123456ull;
  e.hasBooks = books;
  e.newSeries = books && firstSn == 1;
  if (books) {
    e.split.chl = {1, 0x100, 0x78, 0x82, 1, phy, 2, 3, 0};
    e.split.test_id = e.testId;
    e.split.last_datasn = e.lastSn;
    e.split.last_time_us = e.timeUs;
    e.split.split_count = 2;
    e.familyRows = 200001;
  }
  for (uint32_t k = 0; k < count; ++k) {
    std::vector<uint8_t> rec(DfJournal::kHeadSize + length, 0);
    rec[0] = 'U';
    const uint32_t sn = firstSn + k;
    std::memcpy(rec.data() + 4, &e.testId, 4);
    std::memcpy(rec.data() + 8, &sn, 4);
    for (uint32_t i = 0; i < length; ++i)
      rec[DfJournal::kHeadSize + i] = static_cast<uint8_t>(sn * 7 + i);
    e.records.insert(e.records.end(), rec.begin(), rec.end());
  }
  return e;
}

// Every field that the reader gives back, as one comparable text.
std::string Fields(const Entry& e)
{
  const VYK90::ChlIdent16& s = e.split.chl;
  return e.table + "|" + e.chl.ToStr() + "|" + std::to_string(e.chl.MidDevID) + "|" +
         std::to_string(e.testId) + "|" + std::to_string(e.firstSn) + "-" +
         std::to_string(e.lastSn) + "|" + std::to_string(e.count) + "|" +
         std::to_string(e.dataLength) + "|" + std::to_string(e.timeUs) + "|" +
         std::to_string(e.hasBooks) + std::to_string(e.newSeries) + "|" +
         std::to_string(s.MidDevID) + "," + std::to_string(s.MidNuid) + "," +
         std::to_string(s.UnitNuid) + "," + std::to_string(s.PhyChlID) + "," +
         std::to_string(s.ChlIDRow) + "," + std::to_string(s.ChlIDCol) + "|" +
         std::to_string(e.split.test_id) + "," + std::to_string(e.split.last_datasn) + "," +
         std::to_string(e.split.last_time_us) + "," + std::to_string(e.split.split_count) + "|" +
         std::to_string(e.familyRows) + "|" + std::to_string(static_cast<int>(e.booksLeft)) +
         "|" + std::string(e.records.begin(), e.records.end());
}

// A journal file built by hand after the layout, apart from the writer: magic, version 1, and
// each body with its length and checksum.
std::vector<uint8_t> HandFile(const std::vector<std::vector<uint8_t>>& bodies)
{
  std::vector<uint8_t> out = {'D', 'F', 'J', '1', 1, 0, 0, 0};
  auto put32 = [&out](uint32_t v) {
    for (int i = 0; i < 4; ++i)
      out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  for (const std::vector<uint8_t>& body : bodies) {
    put32(static_cast<uint32_t>(body.size() + 4));
    out.insert(out.end(), body.begin(), body.end());
    put32(Crc32(body.data(), static_cast<int32_t>(body.size())));
  }
  return out;
}

// The body of `e` after the layout with the flags given, then the bookkeeping step (when not
// negative) and `tail`.
std::vector<uint8_t> HandBody(const Entry& e, uint8_t flags, int step,
                              const std::vector<uint8_t>& tail)
{
  std::vector<uint8_t> b;
  auto put = [&b](uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
      b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  put(e.table.size(), 1);
  b.insert(b.end(), e.table.begin(), e.table.end());
  const VYK90::ChlTestIdS& c = e.chl;
  put(c.DevType, 1), put(c.MidNuid, 4), put(c.MidDevID, 2), put(c.UnitNuid, 4);
  for (uint8_t v : {c.UnitID, c.PhyChlID, c.ChlIDRow, c.ChlIDCol, c.ChlIDAuxChlIndex})
    put(v, 1);
  for (uint32_t v : {e.testId, e.firstSn, e.lastSn, e.count, e.dataLength})
    put(v, 4);
  put(e.timeUs, 8);
  put(flags, 1);
  if (flags & 1) {
    const VYK90::ChlIdent16& s = e.split.chl;
    put(s.MidDevID, 2), put(s.MidNuid, 4), put(s.UnitNuid, 4);
    for (uint8_t v : {s.DevType, s.UnitID, s.PhyChlID, s.ChlIDRow, s.ChlIDCol, s.ChlIDAuxChlIndex})
      put(v, 1);
    put(e.split.test_id, 4), put(e.split.last_datasn, 4), put(e.split.last_time_us, 8);
    put(e.split.split_count, 4), put(e.familyRows, 8);
  }
  if (step >= 0)
    put(static_cast<uint32_t>(step), 1);
  b.insert(b.end(), tail.begin(), tail.end());
  return b;
}

// The bookkeeping left of a stored row: the row's summary and split state, no records.
Entry StoredRowBooks(uint8_t phy, uint32_t firstSn, uint32_t count, DfJournal::BookStep step)
{
  Entry e = JournalRow(phy, firstSn, count, 40, true);
  e.records.clear();
  e.booksLeft = step;
  return e;
}

TEST(DfJournalTest, EntriesComeBackAsWritten)
{
  using DfJournal::BookStep;
  Entry closing = StoredRowBooks(2, 6, 1, BookStep::kBackupEnd);
  closing.count = 0;  // a series' closing bookkeeping has no records of its own
  closing.firstSn = closing.lastSn = 6;
  const std::vector<Entry> rows = {StoredRowBooks(1, 1, 1000, BookStep::kFirst),
                                   JournalRow(1, 1001, 1000, 768, true),
                                   JournalRow(1, 2001, 3, 0, false),
                                   JournalRow(2, 5, 1, 40, true),
                                   StoredRowBooks(2, 1, 5, BookStep::kTestRows),
                                   closing};
  const std::vector<uint8_t> bytes = DfJournal::Encode(rows);
  std::vector<Entry> back;
  std::string why;
  ASSERT_TRUE(DfJournal::Decode(bytes.data(), bytes.size(), back, why)) << why;
  ASSERT_EQ(back.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i)
    EXPECT_TRUE(Fields(back[i]) == Fields(rows[i])) << i;

  // An empty journal is a valid one.
  const std::vector<uint8_t> none = DfJournal::Encode({});
  EXPECT_TRUE(DfJournal::Decode(none.data(), none.size(), back, why)) << why;
}

// A file of the layout before stored rows' bookkeeping could be journaled (flags of bits 0 and 1
// only) reads as it always did; an entry of bit 2 is the bookkeeping of a stored row, no records.
TEST(DfJournalTest, FilesOfEitherKindOfEntryReadFromTheirBytes)
{
  const Entry withBooks = JournalRow(1, 1, 3, 8, true);  // a new series: flags 3
  const Entry plain = JournalRow(2, 7, 2, 0, false);
  const Entry stored = JournalRow(1, 4, 2, 8, true);
  const std::vector<uint8_t> old = HandFile({HandBody(withBooks, 3, -1, withBooks.records),
                                             HandBody(plain, 0, -1, plain.records)});
  std::vector<Entry> back;
  std::string why;
  ASSERT_TRUE(DfJournal::Decode(old.data(), old.size(), back, why)) << why;
  ASSERT_EQ(back.size(), 2u);
  EXPECT_TRUE(Fields(back[0]) == Fields(withBooks));
  EXPECT_TRUE(Fields(back[1]) == Fields(plain));
  EXPECT_EQ(back[0].booksLeft, DfJournal::BookStep::kNone);
  EXPECT_TRUE(DfJournal::Encode(back) == old);

  const std::vector<uint8_t> mixed =
      HandFile({HandBody(stored, 1 | 4, 2, {}), HandBody(plain, 0, -1, plain.records)});
  back.clear();
  ASSERT_TRUE(DfJournal::Decode(mixed.data(), mixed.size(), back, why)) << why;
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].booksLeft, DfJournal::BookStep::kTestRows);
  EXPECT_TRUE(back[0].records.empty());
  EXPECT_EQ(back[0].count, 2u);
  EXPECT_EQ(back[0].split.last_datasn, 5u);
  EXPECT_TRUE(Fields(back[1]) == Fields(plain));
  EXPECT_TRUE(DfJournal::Encode(back) == mixed);
}

TEST(DfJournalTest, ADamagedFileIsRefusedWholeWithItsReason)
{
  const std::vector<uint8_t> good =
      DfJournal::Encode({JournalRow(1, 1, 20, 24, true), JournalRow(1, 21, 20, 24, true)});
  const size_t firstEntry = 8;
  auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + n); };
  auto flip = [&](size_t at) {
    std::vector<uint8_t> b = good;
    b[at] ^= 0x20;
    return b;
  };
  auto encoded = [](Entry e, auto change) {
    change(e);
    return DfJournal::Encode({JournalRow(3, 1, 2, 8, false), e});
  };
  Entry base = JournalRow(1, 1, 2, 8, true);
  Entry count1001 = base;
  count1001.count = 1001;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;
  };
  const Case cases[] = {
      {"empty", {}, "not a journal"},
      {"other magic", flip(1), "not a journal"},
      {"other version", flip(4), "unknown version"},
      {"cut in the length", cut(firstEntry + 2), "bad entry length"},
      {"cut in the first entry", cut(firstEntry + 100), "bad entry length"},
      {"cut in the last checksum", cut(good.size() - 1), "bad entry length"},
      {"trailing byte", [&] { auto b = good; b.push_back(0); return b; }(), "bad entry length"},
      {"flipped record byte", flip(good.size() - 10), "checksum mismatch"},
      {"flipped name byte", flip(firstEntry + 6), "checksum mismatch"},
      {"length past the end", flip(firstEntry + 3), "bad entry length"},
      {"record count 0", encoded(base, [](Entry& e) { e.count = 0; }), "record count"},
      {"record count 1001", encoded(base, [](Entry& e) { e.count = 1001; }), "record count"},
      {"data length 769", encoded(base, [](Entry& e) { e.dataLength = 769; }), "record length"},
      {"serials reversed", encoded(base, [](Entry& e) { e.firstSn = 3; }), "serial range"},
      {"name with a quote", encoded(base, [](Entry& e) { e.table = "t`x"; }), "bad table name"},
      {"empty name", encoded(base, [](Entry& e) { e.table.clear(); }), "bad table name length"},
      {"more bytes than the count", encoded(base, [](Entry& e) { e.records.push_back(0); }),
       "record bytes"},
      {"fewer bytes than the count", encoded(base, [](Entry& e) { e.records.pop_back(); }),
       "record bytes"},
      {"stored row without bookkeeping", HandFile({HandBody(base, 4, 1, {})}),
       "without bookkeeping"},
      {"bookkeeping step 0", HandFile({HandBody(base, 5, 0, {})}), "unknown bookkeeping step"},
      {"bookkeeping step 4", HandFile({HandBody(base, 5, 4, {})}), "unknown bookkeeping step"},
      {"no bookkeeping step", HandFile({HandBody(base, 5, -1, {})}), "entry cut short"},
      {"records after the step", HandFile({HandBody(base, 5, 1, base.records)}),
       "records after a stored row's bookkeeping"},
      {"stored row's count 1001", HandFile({HandBody(count1001, 5, 1, {})}), "record count"},
      {"unknown flag", HandFile({HandBody(base, 9, -1, base.records)}), "unknown flags"},
  };
  for (const Case& c : cases) {
    std::vector<Entry> out(1);
    std::string why;
    EXPECT_FALSE(DfJournal::Decode(c.bytes.data(), c.bytes.size(), out, why)) << c.name;
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
    EXPECT_EQ(out.size(), 1u) << c.name;  // nothing of the file was taken
  }
}

TEST(DfJournalTest, FilesAreWrittenWholeReadBackAndKeptAsideWhenDamaged)
{
  testsupport::TempDir tmp("journal");
  const std::string folder = tmp.Path();
  VYK90::ChlTestIdS chl;
  VYK90::SetChl(chl, 0x82, 1, 0x100, 0x78, 1, 4, 0, 0, 0);
  const std::string path = DfJournal::FileOf(folder, chl);
  const std::vector<Entry> rows = {JournalRow(4, 1, 1000, 40, true)};
  std::string why;
  ASSERT_TRUE(DfJournal::WriteFile(path, rows, why)) << why;
  EXPECT_EQ(DfJournal::ListFiles(folder), std::vector<std::string>{path});  // no temporary left

  std::vector<Entry> back;
  ASSERT_TRUE(DfJournal::ReadFile(path, back, why)) << why;
  ASSERT_EQ(back.size(), 1u);
  EXPECT_TRUE(Fields(back[0]) == Fields(rows[0]));

  std::filesystem::resize_file(path, std::filesystem::file_size(path) - 7);
  EXPECT_FALSE(DfJournal::ReadFile(path, back, why));
  const std::string aside = DfJournal::KeepAside(path);
  EXPECT_EQ(aside, path + ".damaged");
  EXPECT_TRUE(std::filesystem::exists(aside));
  EXPECT_TRUE(DfJournal::ListFiles(folder).empty());
  // A second damaged file of the channel does not replace the first.
  ASSERT_TRUE(DfJournal::WriteFile(path, rows, why)) << why;
  EXPECT_EQ(DfJournal::KeepAside(path), path + ".damaged.1");
}

// A write that fails at any step leaves the journal that was there as it was, and no temporary.
TEST(DfJournalTest, AFailedWriteLeavesTheFormerFileWhole)
{
  const std::string path = "/j/df_1.journal";
  const std::vector<uint8_t> former = DfJournal::Encode({JournalRow(1, 1, 5, 8, false)});
  for (const platform::FileOp op :
       {platform::FileOp::kOpen, platform::FileOp::kWrite, platform::FileOp::kSync,
        platform::FileOp::kClose, platform::FileOp::kRename}) {
    platform::MemoryFiles files;
    files.SetContents(path, std::string(former.begin(), former.end()));
    files.FailAt(op);
    std::string why;
    EXPECT_FALSE(DfJournal::WriteFile(path, {JournalRow(1, 1, 9, 8, true)}, why, files))
        << static_cast<int>(op);
    EXPECT_NE(why.find(": Input/output error (errno 5)"), std::string::npos) << why;
    EXPECT_EQ(files.Paths(), std::vector<std::string>{path}) << static_cast<int>(op);
    std::vector<Entry> back;
    ASSERT_TRUE(DfJournal::ReadFile(path, back, why, files)) << why;
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].count, 5u) << static_cast<int>(op);
  }
  // The folder's sync goes through the same file system: when it fails, the new file is in place
  // whole but not known to be durable, and the write says so.
  platform::MemoryFiles files;
  files.FailAt(platform::FileOp::kSyncFolder);
  std::string why;
  bool durable = true;
  EXPECT_TRUE(DfJournal::WriteFile(path, {JournalRow(1, 1, 9, 8, true)}, why, files, &durable));
  EXPECT_FALSE(durable);
  EXPECT_EQ(why, "cannot flush the folder of " + path + ": Input/output error (errno 5)");
  std::vector<Entry> back;
  ASSERT_TRUE(DfJournal::ReadFile(path, back, why, files)) << why;
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].count, 9u);
  EXPECT_EQ(files.Calls(platform::FileOp::kSyncFolder), 1);
  EXPECT_TRUE(DfJournal::WriteFile(path, {JournalRow(1, 1, 9, 8, true)}, why, files, &durable));
  EXPECT_TRUE(durable);
  // On the disk the reason is the system's own.
  testsupport::TempDir dir("df_journal_reason");
  ASSERT_TRUE(dir.Made());
  const std::string missing = dir.Path() + "gone/df_1.journal";
  EXPECT_FALSE(DfJournal::WriteFile(missing, {JournalRow(1, 1, 9, 8, true)}, why));
  EXPECT_EQ(why, "cannot create " + missing + ".tmp: No such file or directory (errno 2)");
}

// Appending makes a file with its head, then adds entries behind those there; a write that fails
// leaves the file's whole entries as they were, and a file that is no journal is left alone.
TEST(DfJournalTest, AppendedEntriesFollowThoseOfTheFile)
{
  const std::string path = "/j/df_1.journal.refused";
  platform::MemoryFiles files;
  std::string why;
  bool foreign = true;
  ASSERT_TRUE(DfJournal::AppendFile(path, {JournalRow(1, 1, 5, 8, false)}, why, files, &foreign))
      << why;
  EXPECT_FALSE(foreign);
  ASSERT_TRUE(DfJournal::AppendFile(path, {JournalRow(1, 6, 9, 8, false)}, why, files)) << why;
  for (const platform::FileOp op : {platform::FileOp::kWrite, platform::FileOp::kSync}) {
    files.FailAt(op);
    EXPECT_FALSE(DfJournal::AppendFile(path, {JournalRow(1, 10, 12, 8, false)}, why, files))
        << static_cast<int>(op);
    files.ClearFaults();
  }
  std::vector<Entry> back;
  ASSERT_TRUE(DfJournal::ReadFile(path, back, why, files)) << why;
  ASSERT_EQ(back.size(), 2u);
  EXPECT_TRUE(Fields(back[0]) == Fields(JournalRow(1, 1, 5, 8, false)));
  EXPECT_TRUE(Fields(back[1]) == Fields(JournalRow(1, 6, 9, 8, false)));

  files.SetContents(path, "not a journal");
  EXPECT_FALSE(DfJournal::AppendFile(path, {JournalRow(1, 1, 5, 8, false)}, why, files, &foreign));
  EXPECT_TRUE(foreign);
  std::string bytes;
  ASSERT_TRUE(files.ReadWholeFile(path, bytes));
  EXPECT_EQ(bytes, "not a journal");
}

}  // namespace
