/*
 * Keeps a small fixed table of view layouts, looked up by key, in memory and in an XML file. Load
 * fills the slots from the file, Find answers from memory alone, and Save changes a slot first and
 * the file after it. Slot i and element CFG_(i+1) under the root stand for each other, so a Save
 * before a Load picks its slot, and thereby the element it overwrites, without knowing what the
 * file holds.
 */
#include "program/settings/layout_table.h"

#include <cstdlib>
#include <filesystem>

#include <tinyxml.h>

#include "common/xml_text.h"
#include "logging/log_file.h"
#include "platform/base/codepage.h"
#include "toolkit/xml_profile.h"

namespace {

constexpr int kLayoutLogKey = 651;

std::string ElementName(size_t slot)
{
  return "CFG_" + std::to_string(slot + 1);
}

// Copies the file at the path to "<path>.bak" (replacing an older copy); false, logged, when
// that fails.
bool KeepCopy(const std::string& path)
{
  std::error_code ec;
  // The error_code overload reports a failed copy through ec instead of throwing, so Save can give
  // up before it overwrites the only copy.
  std::filesystem::copy_file(path, path + ".bak", std::filesystem::copy_options::overwrite_existing,
                             ec);
  if (!ec)
    return true;
  CLogFile::GetInstance().WriteLog(logging::kError, kLayoutLogKey,
                                   "%s: 用户配置文件无法读取, 也未能备份, 未写入: %s",
                                   "CLayoutTable::Save", platform::Utf8ToGbk(path).c_str());
  return false;
}

}  // namespace

// A file that is refused or has no root leaves the slots as they were.
void CLayoutTable::Load(const std::string& path)
{
  TiXmlDocument doc;
  const XmlRefusal why = LoadXmlFile(path, XmlBounds{}, TIXML_ENCODING_LEGACY, doc);
  if (why != XmlRefusal::kNone) {
    if (why != XmlRefusal::kMissing)  // no layouts kept yet
      CLogFile::GetInstance().WriteLog(logging::kWarn, kLayoutLogKey,
                                       "%s: 用户配置文件未读取: %s (%s)", "CLayoutTable::Load",
                                       platform::Utf8ToGbk(path).c_str(), XmlRefusalText(why));
    return;
  }
  const TiXmlElement* root = doc.FirstChildElement("root");
  if (root == nullptr)
    return;
  for (size_t i = 0; i < kSlots; ++i) {
    const TiXmlElement* e = root->FirstChildElement(ElementName(i));
    const char* key = e != nullptr ? e->Attribute("codeCRC") : nullptr;
    const char* stamp = e != nullptr ? e->Attribute("TimeStamp") : nullptr;
    // The first missing or incomplete element ends the reading: with CFG_1 and CFG_3 present, only
    // CFG_1 is loaded.
    if (key == nullptr || stamp == nullptr)
      break;
    LayoutSlot& slot = m_slots[i];
    // Going through 64 bits and uint32_t accepts the unsigned form that Save writes: "4294967295"
    // becomes -1 again.
    slot.key = static_cast<int32_t>(static_cast<uint32_t>(std::strtoll(key, nullptr, 10)));
    slot.timeStamp = std::strtoull(stamp, nullptr, 10);
    slot.layout.Reset();
    std::string error;
    slot.layout.FromXml(e, error);  // a partly read layout stays as read
  }
}

ViewLayout CLayoutTable::Find(int32_t key) const
{
  for (const LayoutSlot& slot : m_slots)
    if (slot.key == key)
      return slot.layout;
  // An unknown key gives a default layout, so the caller cannot tell it from a stored default one.
  return ViewLayout();
}

bool CLayoutTable::Save(const std::string& path, int32_t key, uint64_t closeTime,
                        const ViewLayout& layout, uint64_t now)
{
  size_t chosen = kSlots;
  for (size_t i = 0; i < kSlots && chosen == kSlots; ++i)
    if (m_slots[i].key == key)
      chosen = i;
  if (chosen == kSlots) {
    // The oldest slot; free slots (time stamp 0) come first.
    chosen = 0;
    // The strict comparison gives ties to the lowest slot: stamps 30, 10, 10 choose index 1, which
    // is CFG_2.
    for (size_t i = 1; i < kSlots; ++i)
      if (m_slots[i].timeStamp < m_slots[chosen].timeStamp)
        chosen = i;
    m_slots[chosen].key = key;
  }
  m_slots[chosen].layout = layout;
  m_slots[chosen].timeStamp = now;

  // A layout file made read-only keeps its layouts; this run's table still holds the new one.
  if (NS_ZEQ::CXmlProfile::IsReadOnlyFile(path)) {
    CLogFile::GetInstance().WriteLog(logging::kWarn, kLayoutLogKey,
                                     "%s: 用户配置文件只读, 未写入: %s", "CLayoutTable::Save",
                                     platform::Utf8ToGbk(path).c_str());
    return false;
  }
  // The file is read again and only the chosen element is changed, so the other elements are
  // written back as they stood.
  TiXmlDocument doc;
  TiXmlElement* root = nullptr;
  const XmlRefusal why = LoadXmlFile(path, XmlBounds{}, TIXML_ENCODING_LEGACY, doc);
  if (why == XmlRefusal::kNone)
    root = doc.FirstChildElement("root");
  // This also covers a file that parses but has no root element; it is copied too, since why is
  // then kNone.
  if (root == nullptr) {
    // A file that does not read is replaced by a new one: what stood there is kept beside it.
    if (why != XmlRefusal::kMissing && !KeepCopy(path))
      return false;
    doc.Clear();
    doc.Parse(kTemplate, nullptr, TIXML_ENCODING_LEGACY);
    root = doc.FirstChildElement("root");
  }
  if (root == nullptr)
    return false;
  const std::string name = ElementName(chosen);
  TiXmlElement* e = root->FirstChildElement(name);
  if (e == nullptr) {
    TiXmlNode* n = root->LinkEndChild(new TiXmlElement(name));
    e = n != nullptr ? n->ToElement() : nullptr;
    if (e == nullptr)
      return false;
  }
  // Clear removes the child nodes but not the attributes; the two set below overwrite their old
  // values.
  e->Clear();
  e->SetAttribute("codeCRC", std::to_string(static_cast<uint32_t>(key)).c_str());
  // The file gets closeTime while the slot in memory holds now, so after the next Load the oldest
  // slot is judged by closeTime.
  e->SetAttribute("TimeStamp", std::to_string(closeTime).c_str());
  std::string error;
  if (!layout.ToXml(e, error))
    CLogFile::GetInstance().WriteLog(logging::kError, kLayoutLogKey, "KETRIN用户配置保存错误!");
  if (NS_ZEQ::CXmlProfile::SaveDocument(doc, path))
    return true;
  CLogFile::GetInstance().WriteLog(logging::kError, kLayoutLogKey, "%s: 用户配置文件保存失败: %s",
                                   "CLayoutTable::Save", platform::Utf8ToGbk(path).c_str());
  return false;
}
