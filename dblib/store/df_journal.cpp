/*
 * Turns journal entries into a checksummed byte format and back, and keeps them in files. A file
 * is a head of eight bytes, magic and version, followed by entries that each carry a length, a
 * body and the body's CRC32, so damage is found at the entry where it starts and the ones before
 * it stay readable. WriteFile replaces a whole file through a temporary one, while AppendFile adds
 * to the end of an existing one. Each encoding helper has a decoding twin that must read the same
 * fields in the same order. Failures come back as false with the reason in `why`.
 */
#include "dblib/store/df_journal.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include <locale.h>

#include "common/crc32.h"
#include "dblib/core/sql_statement.h"
#include "records/byte_codec.h"

namespace DfJournal {
namespace {

constexpr char kMagic[4] = {'D', 'F', 'J', '1'};
constexpr uint8_t kFlagBooks = 1;
constexpr uint8_t kFlagNewSeries = 2;
constexpr uint8_t kFlagRowStored = 4;
// DecodeBody refuses a flag that is not in this mask, so a new flag has to be added here as well.
constexpr uint8_t kKnownFlags = kFlagBooks | kFlagNewSeries | kFlagRowStored;
// The body of an entry without its name and records, at most: channel 15, row 33, flags 1,
// bookkeeping 47, its step 1.
constexpr uint64_t kBodyFixedMax = 1 + 15 + 32 + 1 + 39 + 8 + 1;
// A ceiling that lets DecodeEntries refuse an absurd length early. The record count is widened
// first so that the product is computed in 64 bits.
constexpr uint64_t kMaxBody =
    kBodyFixedMax + kMaxTableName + uint64_t{kMaxRecords} * (kHeadSize + kMaxDataLength);

void PutChannel(VYK90::ByteWriter& w, const VYK90::ChlTestIdS& c)
{
  w.WriteU8(c.DevType);
  w.WriteU32(c.MidNuid);
  w.WriteU16(c.MidDevID);
  w.WriteU32(c.UnitNuid);
  for (uint8_t b : {c.UnitID, c.PhyChlID, c.ChlIDRow, c.ChlIDCol, c.ChlIDAuxChlIndex})
    w.WriteU8(b);
}

void TakeChannel(VYK90::ByteReader& r, VYK90::ChlTestIdS& c)
{
  c.DevType = r.ReadU8();
  c.MidNuid = r.ReadU32();
  c.MidDevID = r.ReadU16();
  c.UnitNuid = r.ReadU32();
  c.UnitID = r.ReadU8();
  c.PhyChlID = r.ReadU8();
  c.ChlIDRow = r.ReadU8();
  c.ChlIDCol = r.ReadU8();
  c.ChlIDAuxChlIndex = r.ReadU8();
}

// The channel is written here in another field order than in PutChannel (MidDevID first, DevType
// after the unit number), so the two layouts cannot share a helper without changing the format.
void PutSplit(VYK90::ByteWriter& w, const VYK90::ChlSplitInfo& s)
{
  w.WriteU16(s.chl.MidDevID);
  w.WriteU32(s.chl.MidNuid);
  w.WriteU32(s.chl.UnitNuid);
  for (uint8_t b : {s.chl.DevType, s.chl.UnitID, s.chl.PhyChlID, s.chl.ChlIDRow, s.chl.ChlIDCol,
                    s.chl.ChlIDAuxChlIndex})
    w.WriteU8(b);
  w.WriteU32(s.test_id);
  w.WriteU32(s.last_datasn);
  w.WriteU64(s.last_time_us);
  w.WriteU32(s.split_count);
}

void TakeSplit(VYK90::ByteReader& r, VYK90::ChlSplitInfo& s)
{
  s.chl.MidDevID = r.ReadU16();
  s.chl.MidNuid = r.ReadU32();
  s.chl.UnitNuid = r.ReadU32();
  s.chl.DevType = r.ReadU8();
  s.chl.UnitID = r.ReadU8();
  s.chl.PhyChlID = r.ReadU8();
  s.chl.ChlIDRow = r.ReadU8();
  s.chl.ChlIDCol = r.ReadU8();
  s.chl.ChlIDAuxChlIndex = r.ReadU8();
  s.test_id = r.ReadU32();
  s.last_datasn = r.ReadU32();
  s.last_time_us = r.ReadU64();
  s.split_count = r.ReadU32();
}

// The body ends in one of two ways: with the records, or, when booksLeft is set, with the single
// step byte in their place. Nothing is checked here. An entry that breaks SummaryFault's rules,
// has a step but no books, or carries other than count times RecordSize() bytes of records is
// written all the same and refused only when it is read.
std::vector<uint8_t> EncodeBody(const Entry& e)
{
  VYK90::ByteWriter w;
  w.WriteU8(static_cast<uint8_t>(e.table.size()));
  w.WriteBytes(e.table.data(), e.table.size());
  PutChannel(w, e.chl);
  for (uint32_t v : {e.testId, e.firstSn, e.lastSn, e.count, e.dataLength})
    w.WriteU32(v);
  w.WriteU64(e.timeUs);
  const bool stored = e.booksLeft != BookStep::kNone;
  w.WriteU8(static_cast<uint8_t>((e.hasBooks ? kFlagBooks : 0) |
                                 (e.newSeries ? kFlagNewSeries : 0) |
                                 (stored ? kFlagRowStored : 0)));
  if (e.hasBooks) {
    PutSplit(w, e.split);
    w.WriteU64(e.familyRows);
  }
  if (stored)
    w.WriteU8(static_cast<uint8_t>(e.booksLeft));
  else
    w.WriteBytes(e.records.data(), e.records.size());
  return w.Take();
}

// Why an entry's summary breaks a rule ("" when it keeps them all). A stored row's bookkeeping
// may be a series' closing one, of no records.
const char* SummaryFault(const Entry& e, bool rowStored)
{
  if (e.table.empty() || !SqlStatement::IsValidName(e.table))
    return "bad table name";
  if ((e.count == 0 && !rowStored) || e.count > kMaxRecords)
    return "record count out of range";
  if (e.dataLength > kMaxDataLength)
    return "record length out of range";
  // Equal serials are fine: a single record has the same first and last one.
  if (e.firstSn > e.lastSn)
    return "serial range reversed";
  return "";
}

// Decodes one body (already checked against its checksum) into `e`.
const char* DecodeBody(const uint8_t* body, uint64_t size, Entry& e)
{
  VYK90::ByteReader r(body, size);
  const uint8_t nameLength = r.ReadU8();
  if (nameLength == 0 || nameLength > kMaxTableName || !r.Has(nameLength))
    return "bad table name length";
  e.table.assign(reinterpret_cast<const char*>(r.Current()), nameLength);
  r.Skip(nameLength);
  // The fixed fields are read without a check in between; the one Ok() after the flags answers for
  // all of them, before any value is used.
  TakeChannel(r, e.chl);
  e.testId = r.ReadU32();
  e.firstSn = r.ReadU32();
  e.lastSn = r.ReadU32();
  e.count = r.ReadU32();
  e.dataLength = r.ReadU32();
  e.timeUs = r.ReadU64();
  const uint8_t flags = r.ReadU8();
  if (!r.Ok())
    return "entry cut short";
  // An unknown flag may announce fields this code cannot place, and their bytes would then be
  // taken for bookkeeping or records.
  if (flags & ~kKnownFlags)
    return "unknown flags";
  const bool rowStored = flags & kFlagRowStored;
  if (rowStored && !(flags & kFlagBooks))
    return "stored row without bookkeeping";
  if (const char* fault = SummaryFault(e, rowStored); *fault)
    return fault;
  e.hasBooks = flags & kFlagBooks;
  e.newSeries = flags & kFlagNewSeries;
  if (e.hasBooks) {
    TakeSplit(r, e.split);
    e.familyRows = r.ReadU64();
  }
  if (rowStored) {
    const uint8_t step = r.ReadU8();
    if (!r.Ok())
      return "entry cut short";
    if (r.Remaining() != 0)
      return "records after a stored row's bookkeeping";
    // The byte is checked before it becomes a BookStep. A step added after kBackupEnd needs this
    // upper bound moved.
    if (step < static_cast<uint8_t>(BookStep::kFirst) ||
        step > static_cast<uint8_t>(BookStep::kBackupEnd))
      return "unknown bookkeeping step";
    e.booksLeft = static_cast<BookStep>(step);
    return "";
  }
  // The rest of the body must be exactly the records: 3 records of 100 bytes need 300 bytes, and
  // 299 or 301 are refused.
  const uint64_t bytes = uint64_t{e.count} * e.RecordSize();
  if (!r.Ok() || r.Remaining() != bytes)
    return "record bytes do not match the count";
  e.records.assign(r.Current(), r.Current() + bytes);
  return "";
}

std::string Where(const char* what, uint64_t offset)
{
  return std::string(what) + " at byte " + std::to_string(offset);
}

}  // namespace

// The stored length covers the body and its checksum but not itself: a body of 200 bytes is
// written with length 204 and takes 208 bytes in the file. An empty list gives the head alone,
// which decodes to no entries.
std::vector<uint8_t> Encode(const std::vector<Entry>& entries)
{
  VYK90::ByteWriter w;
  w.WriteBytes(kMagic, sizeof kMagic);
  w.WriteU32(kVersion);
  for (const Entry& e : entries) {
    const std::vector<uint8_t> body = EncodeBody(e);
    w.WriteU32(static_cast<uint32_t>(body.size() + 4));
    w.WriteBytes(body.data(), body.size());
    w.WriteU32(Crc32(body.data(), static_cast<int32_t>(body.size())));
  }
  return w.Take();
}

namespace {

// The entries of a file's bytes, in order, up to its end or up to the first damage: false with
// `why` at the damage, and `entries` then holds the intact ones before it.
bool DecodeEntries(const uint8_t* data, size_t size, std::vector<Entry>& entries, std::string& why)
{
  VYK90::ByteReader r(data, size);
  char magic[sizeof kMagic] = {};
  if (!r.ReadBytes(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0) {
    why = Where("not a journal", 0);
    return false;
  }
  if (const uint32_t version = r.ReadU32(); !r.Ok() || version != kVersion) {
    why = Where("unknown version", sizeof kMagic);
    return false;
  }
  while (r.Remaining() > 0) {
    const uint64_t at = r.Position();
    const uint32_t length = r.ReadU32();
    // The test for 4 or less comes first because the subtraction after it would wrap: a length of
    // 3 would turn into 4294967295. The last test catches an entry cut off by the end of the file.
    if (!r.Ok() || length <= 4 || length - 4 > kMaxBody || !r.Has(length)) {
      why = Where("bad entry length", at);
      return false;
    }
    const uint8_t* body = r.Current();
    const uint32_t bodySize = length - 4;
    r.Skip(bodySize);
    const uint32_t stored = r.ReadU32();
    // The checksum is compared before any field is decoded, so damaged bytes are reported as such
    // and not as some odd field value.
    if (Crc32(body, static_cast<int32_t>(bodySize)) != stored) {
      why = Where("checksum mismatch", at);
      return false;
    }
    Entry e;
    if (const char* fault = DecodeBody(body, bodySize, e); *fault) {
      why = Where(fault, at);
      return false;
    }
    entries.push_back(std::move(e));
  }
  return true;
}

}  // namespace

// All or nothing: at the first damage `out` stays as it was, unlike in ReadFile. Entries are added
// behind what `out` already holds.
bool Decode(const uint8_t* data, size_t size, std::vector<Entry>& out, std::string& why)
{
  std::vector<Entry> entries;
  if (!DecodeEntries(data, size, entries, why))
    return false;
  for (Entry& e : entries)
    out.push_back(std::move(e));
  return true;
}

// Gives the system's text with the number behind it, as in "No such file or directory (errno 2)".
// If the locale cannot be made, the text is "unknown error" and the number still tells the cause.
std::string SystemReason(int error)
{
  // The C locale's texts are plain ASCII; the process's own locale may give them in another
  // language and encoding than the log's.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  const char* text = c ? strerror_l(error, c) : nullptr;
  return std::string(text ? text : "unknown error") + " (errno " + std::to_string(error) + ")";
}

// The bytes go to a temporary file in the same folder and take the real name only once they are
// flushed and closed, so a failure before the rename leaves an existing file at `path` untouched.
// True with *durable false means the folder flush failed; `why` is filled then too, so success has
// to be judged by the result and not by an empty `why`.
bool WriteFile(const std::string& path, const std::vector<Entry>& entries, std::string& why,
               platform::FileSystem& fs, bool* durable)
{
  if (durable)
    *durable = false;
  const std::vector<uint8_t> bytes = Encode(entries);
  const std::string temp = path + ".tmp";
  int cause = 0;
  std::unique_ptr<platform::File> file = fs.Open(temp, platform::OpenMode::kCreate, false, &cause);
  if (!file) {
    why = "cannot create " + temp + ": " + SystemReason(cause ? cause : EIO);
    return false;
  }
  // Each step's reason is taken before the next call can change errno; a step that fails
  // without one (a planned fault of a test's file system) says EIO.
  const char* failed = nullptr;
  // Keeps the first failure only. After it, `failed ||` skips the flush and the rename, but Close
  // still runs so that the file is not left open for the removal below.
  const auto step = [&](bool done, const char* what) {
    if (!failed && !done) {
      failed = what;
      cause = errno != 0 ? errno : EIO;
    }
  };
  errno = 0;
  step(file->WriteAt(0, bytes.data(), bytes.size()), "cannot write ");
  errno = 0;
  step(failed || file->Sync(), "cannot flush ");
  errno = 0;
  step(file->Close(), "cannot close ");  // a full disk may refuse the last blocks only here
  errno = 0;
  step(failed || fs.Rename(temp, path), "cannot rename ");
  if (failed) {
    file.reset();
    fs.Remove(temp);
    why = failed + temp + ": " + SystemReason(cause);
    return false;
  }
  // The rename itself is made durable with the folder. When that fails the file is whole under
  // its name all the same, only not known to outlast a crash.
  const std::string folder = std::filesystem::path(path).parent_path().string();
  errno = 0;
  // A path without a folder part, such as a bare file name, has an empty parent, and the current
  // folder is flushed instead.
  if (!fs.SyncFolder(folder.empty() ? "." : folder)) {
    why = "cannot flush the folder of " + path + ": " + SystemReason(errno != 0 ? errno : EIO);
    return true;
  }
  if (durable)
    *durable = true;
  return true;
}

// Adds entries at the end of the file and creates it when it is missing. *foreign becomes true
// only when a file that has content does not begin with this format's head, which lets a caller
// tell that case from a failed open or write.
bool AppendFile(const std::string& path, const std::vector<Entry>& entries, std::string& why,
                platform::FileSystem& fs, bool* foreign)
{
  constexpr size_t kHead = sizeof kMagic + 4;
  if (foreign)
    *foreign = false;
  int cause = 0;
  std::unique_ptr<platform::File> file =
      fs.Open(path, platform::OpenMode::kOpenAlways, false, &cause);
  if (!file) {
    why = "cannot open " + path + ": " + SystemReason(cause ? cause : EIO);
    return false;
  }
  errno = 0;
  const std::optional<uint64_t> size = file->Size();
  if (!size) {
    why = "cannot read the size of " + path + ": " + SystemReason(errno ? errno : EIO);
    return false;
  }
  const std::vector<uint8_t> bytes = Encode(entries);
  if (*size > 0) {
    uint8_t head[kHead] = {};
    // The head just encoded serves as the pattern, so magic and version are compared in one go. A
    // file of fewer than eight bytes fails the read and counts as foreign too.
    if (!file->ReadExactAt(0, head, kHead) || std::memcmp(head, bytes.data(), kHead) != 0) {
      why = path + " is not a journal";
      if (foreign)
        *foreign = true;
      return false;
    }
  }
  // An empty file gets the head along with the entries; otherwise the head's eight bytes are left
  // out.
  const size_t skip = *size > 0 ? kHead : 0;
  errno = 0;
  if (!file->WriteAt(*size, bytes.data() + skip, bytes.size() - skip) || !file->Sync()) {
    why = "cannot write " + path + ": " + SystemReason(errno ? errno : EIO);
    // The file is cut back to its old size because a half-written entry would hide everything
    // appended later: decoding stops at the first damage.
    file->Truncate(*size);
    file->Sync();
    return false;
  }
  errno = 0;
  if (!file->Close()) {
    why = "cannot close " + path + ": " + SystemReason(errno ? errno : EIO);
    return false;
  }
  // A new file's name lasts once its folder is flushed.
  const std::string folder = std::filesystem::path(path).parent_path().string();
  if (*size == 0)
    fs.SyncFolder(folder.empty() ? "." : folder);
  return true;
}

// False does not mean that nothing was read: at damage, the intact entries before it are added to
// `out` all the same. Only when the file itself cannot be read does `out` stay unchanged.
bool ReadFile(const std::string& path, std::vector<Entry>& out, std::string& why,
              platform::FileSystem& fs)
{
  std::string bytes;
  errno = 0;
  if (!fs.ReadWholeFile(path, bytes, kMaxFileBytes)) {
    // Saved before the text is built, since that may change errno. It can be 0 when the read was
    // refused without a system error, and then no reason is added.
    const int cause = errno;
    why = "cannot read the file within " + std::to_string(kMaxFileBytes) + " bytes";
    if (cause != 0)
      why += ": " + SystemReason(cause);
    return false;
  }
  std::vector<Entry> entries;
  const bool whole =
      DecodeEntries(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), entries, why);
  for (Entry& e : entries)
    out.push_back(std::move(e));
  return whole;
}

// Renames the file to a name with the damaged suffix, then tries .1, .2 and so on up to .999 while
// the name is taken. Returns the new path, or an empty string when the rename failed and the file
// is still in its place.
std::string KeepAside(const std::string& path)
{
  std::string target = path + kDamagedSuffix;
  for (int n = 1; std::filesystem::exists(target) && n < 1000; ++n)
    target = path + kDamagedSuffix + "." + std::to_string(n);
  std::error_code ec;
  std::filesystem::rename(path, target, ec);
  return ec ? std::string() : target;
}

// One channel always maps to the same name: its key as 16 hexadecimal digits padded with zeros, so
// key 0x2a gives df_000000000000002a and the suffix. The folder is joined as it stands and must
// end in a separator.
std::string FileOf(const std::string& folder, const VYK90::ChlTestIdS& chl)
{
  char name[48];
  std::snprintf(name, sizeof name, "df_%016llx%s",
                static_cast<unsigned long long>(VYK90::ToKey64(chl)), kFileSuffix);
  return folder + name;
}

std::vector<std::string> ListFiles(const std::string& folder)
{
  std::vector<std::string> files;
  std::error_code ec;
  // A folder that is missing or cannot be opened sets ec and yields no entries, so the result is
  // an empty list and not an exception.
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = e.path().filename().string();
    const size_t suffix = std::char_traits<char>::length(kFileSuffix);
    if (e.is_regular_file(ec) && name.size() > suffix &&
        name.compare(name.size() - suffix, suffix, kFileSuffix) == 0)
      files.push_back(e.path().string());
  }
  // A directory is walked in no fixed order; sorting makes the result the same on each call.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace DfJournal
