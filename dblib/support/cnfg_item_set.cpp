/*
 * Keeps configuration items in a two-level map and serialises them into one byte buffer. SetItem
 * lets an item in only after validation and a check that its texts fit a packed entry. Pack then
 * writes the count and calls PackCnfgItem for each item, which sends the fields through an
 * EntryWriter that checks the room before every write. The free functions at the end split list
 * texts and convert slashes without touching a set.
 */
#include "dblib/support/cnfg_item_set.h"

#include <cstring>

#include "common/conversions.h"
#include "dblib/support/helpers.h"

namespace {

constexpr int kTextPackShort = 1141;       // "打包错误, 缓冲区长度过小:"
constexpr int kTextShortBy = 842;          // "不足:"
constexpr int kTextPackCnfgFailed = 1206;  // "打包配置信息失败"
constexpr uint32_t kCountSize = 4;
constexpr uint32_t kNumbersSize = 4 + 8 + 8;

std::string ShortRoomText(uint32_t size, uint64_t need)
{
  // The first number is the room that was given, the second the total bytes needed up to and
  // including the field that failed, not the missing difference.
  return VYK90::DefaultText(kTextPackShort) + UIntToStr(size) + ", " +
         VYK90::DefaultText(kTextShortBy) + UInt64ToStr(need);
}

bool FitsPackedText(const std::string& text, std::string& err)
{
  if (text.size() <= CCnfgItemSet::kMaxPackedText)
    return true;
  err = "打包错误, 文本长度超过 255: " + UInt64ToStr(text.size());
  return false;
}

// Whether every text of the item fits a packed entry; the reason of the first that does not.
bool FitsPackedEntry(const CCnfgItem& item, std::string& err)
{
  for (const std::string* text :
       {&item.GroupStr, &item.GroupName, &item.Path, &item.Name, &item.Des, &item.DefaultValue,
        &item.Value, &item.Regex, &item.FileSuffix})
    if (!FitsPackedText(*text, err))
      return false;
  // Lists are measured in joined form, separators included, since that is what gets packed: many
  // short options can exceed 255 bytes together.
  return FitsPackedText(JoinStrList(item.Options), err) &&
         FitsPackedText(JoinStrList(item.OptionsForUI), err);
}

// Writes fields while the running total of the bytes needed stays within the room.
class EntryWriter {
public:
  EntryWriter(uint8_t* dest, uint32_t size, std::string& err)
      : m_dest(dest), m_size(size), m_err(err)
  {
  }

  bool Byte(uint8_t v) { return Raw(&v, 1); }
  bool Text(const std::string& text)
  {
    if (!FitsPackedText(text, m_err))
      return false;
    // The length byte and the text are reserved together, so a text that does not fit leaves no
    // stray length byte behind.
    if (!Reserve(1 + text.size()))
      return false;
    m_dest[m_used++] = static_cast<uint8_t>(text.size());
    std::memcpy(m_dest + m_used, text.data(), text.size());
    m_used += text.size();
    return true;
  }
  bool Numbers(int32_t decimal, double max, double min)
  {
    if (!Reserve(kNumbersSize))
      return false;
    Put(&decimal, sizeof decimal);
    Put(&max, sizeof max);
    Put(&min, sizeof min);
    return true;
  }
  uint32_t Used() const { return static_cast<uint32_t>(m_used); }

private:
  // Only checks the room; m_used advances when the bytes are written. The sum is 64-bit and cannot
  // wrap near a 32-bit size. With 10 bytes of room and 8 used, a 2-byte field fits and a 3-byte
  // one reports a need of 11.
  bool Reserve(uint64_t bytes)
  {
    if (m_used + bytes > m_size) {
      m_err = ShortRoomText(m_size, m_used + bytes);
      return false;
    }
    return true;
  }
  bool Raw(const void* data, uint64_t bytes)
  {
    if (!Reserve(bytes))
      return false;
    Put(data, bytes);
    return true;
  }
  // Little-endian host (records.h asserts it): the memory image is the packed form.
  void Put(const void* data, uint64_t bytes)
  {
    std::memcpy(m_dest + m_used, data, bytes);
    m_used += bytes;
  }

  uint8_t* m_dest;
  uint64_t m_size;
  std::string& m_err;
  uint64_t m_used = 0;
};

}  // namespace

bool CCnfgItemSet::SetItem(const CCnfgItem& item, std::string& err)
{
  // An item that the packed form cannot carry is refused here, so that it cannot fail the
  // packing of the whole set.
  if (!item.Validate(err) || !FitsPackedEntry(item, err)) {
    err = "配置项无效: " + item.ToStr() + ", 错误: " + err;
    return false;
  }
  // operator[] creates a missing group, so it runs only after the checks; a refused item therefore
  // leaves no empty group.
  auto& group = m_validated[item.GroupStr];
  auto found = group.find(item.Path);
  if (found == group.end()) {
    group.emplace(item.Path, item);
    return true;
  }
  CCnfgItem& stored = found->second;
  // Copies are needed here because the assignment below overwrites the whole item. Restoring them
  // keeps the first GroupName and leaves the item's own keys equal to its map keys.
  const std::string groupName = stored.GroupName;
  const std::string groupStr = stored.GroupStr;
  const std::string path = stored.Path;
  stored = item;
  stored.GroupName = groupName;
  stored.GroupStr = groupStr;
  stored.Path = path;
  return true;
}

uint32_t CCnfgItemSet::ItemCount() const
{
  uint32_t count = 0;
  for (const auto& group : m_validated)
    count += static_cast<uint32_t>(group.second.size());
  return count;
}

uint32_t CCnfgItemSet::Pack(uint8_t* dest, uint32_t size, std::string& err) const
{
  if (!dest || size < kCountSize) {
    err = ShortRoomText(size, kCountSize);
    return 0;
  }
  const uint32_t count = ItemCount();
  std::memcpy(dest, &count, sizeof count);
  uint32_t used = kCountSize;
  for (const auto& group : m_validated) {
    for (const auto& entry : group.second) {
      std::string reason;
      // Each entry gets only the room left after the earlier ones. An entry never reports more
      // than it was given, so used stays within size and the subtraction cannot underflow. A
      // packed entry takes at least 33 bytes, which leaves 0 free to mean failure.
      const uint32_t n = PackCnfgItem(entry.second, dest + used, size - used, reason);
      if (n == 0) {
        err =
            VYK90::DefaultText(kTextPackCnfgFailed) + ", " + entry.second.ToStr() + " : " + reason;
        return 0;
      }
      used += n;
    }
  }
  return used;
}

uint32_t PackCnfgItem(const CCnfgItem& item, uint8_t* dest, uint32_t size, std::string& err)
{
  // With no room, the first Byte call fails in Reserve before anything is written through the null
  // pointer.
  if (!dest)
    size = 0;
  EntryWriter w(dest, size, err);
  // The && chain fixes the field order and stops at the first failure, so err keeps the reason of
  // that field.
  const bool ok = w.Byte(static_cast<uint8_t>(item.CnfgType)) && w.Text(item.GroupStr) &&
                  w.Text(item.GroupName) && w.Text(item.Path) && w.Text(item.Name) &&
                  w.Text(item.Des) && w.Text(item.DefaultValue) && w.Text(item.Value) &&
                  w.Text(item.Regex) && w.Text(item.FileSuffix) &&
                  w.Numbers(item.Decimal, item.Max, item.Min) &&
                  w.Text(JoinStrList(item.Options)) && w.Text(JoinStrList(item.OptionsForUI)) &&
                  w.Byte(item.ShowInUI);
  return ok ? w.Used() : 0;
}

std::vector<std::string> SplitList(const CCnfgItem& item, const std::string& text)
{
  std::vector<std::string> parts;
  if (item.Path.empty())
    return parts;
  size_t from = 0;
  // Each search resumes after the last separator. For "a;b;" the loop adds "a" and "b" and leaves
  // from at 4, the end of the text, so no empty part follows; ";a" does give an empty first part.
  for (size_t sep = text.find(';'); sep != std::string::npos; sep = text.find(';', from)) {
    parts.push_back(text.substr(from, sep - from));
    from = sep + 1;
  }
  if (from < text.size())
    parts.push_back(text.substr(from));
  return parts;
}

std::string ToForwardSlashes(const std::string& text)
{
  std::string out = text;
  for (size_t i = 0; i < out.size(); ++i) {
    // The cast matters where char is signed: a lead byte such as 0x95 would compare as negative
    // and its trail byte could be changed. A lead byte at the very end has no trail byte and stays
    // as it is.
    const auto byte = static_cast<uint8_t>(out[i]);
    if (byte >= 0x81 && byte <= 0xFE && i + 1 < out.size())
      ++i;  // a lead byte: its trail byte is part of the character
    else if (out[i] == '\\')
      out[i] = '/';
  }
  return out;
}

// Not an exact inverse of ToForwardSlashes: a "/" that was in the original text comes back as a
// backslash too.
std::string ToBackSlashes(const std::string& text)
{
  std::string out = text;
  for (char& c : out)
    if (c == '/')
      c = '\\';
  return out;
}
