// The configuration items of one reading of the shared configuration file "VYKCnfg.xml".
//
// A reading always runs the same way: construct a container with its client flag, define every
// item with its default (DefineItems), overlay the items found in the file (Load), let the
// settings record copy the values out by key path (CCnfgSettings::FromItems), destroy the
// container. Nothing here writes the file.
//
// Item sets: CnfgItemSet maps a group string to a CnfgGroupMap, which maps a key path to its
// item. Both levels compare keys byte by byte (case-sensitive, exact).
//
//   client set         the client groups; overlaid from the section "CnfgVYKClnt" of a client
//   shared set         the client set without its machine-local items; never loaded
//   service set        the service groups, defined only when the client flag is clear;
//                      overlaid from the section "CnfgVYKSrvc" of a container that is no client
//   backup-folder set  the group "BakFolder"; overlaid from the section "BakFolder"
//
// A container belongs to the thread that made it; nothing here locks. It owns all its items and
// is not copied.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "common/xml_text.h"
#include "config/cnfg_item.h"

using CnfgGroupMap = std::map<std::string, CCnfgItem>;
using CnfgItemSet = std::map<std::string, CnfgGroupMap>;

// A holder of an open file: a descriptor (-1 when none is open), a number and the file's path.
// Its destructor closes an open descriptor. The configuration framework opens nothing through it.
class CFileData {
public:
  CFileData() = default;
  virtual ~CFileData();
  CFileData(const CFileData&) = delete;
  CFileData& operator=(const CFileData&) = delete;

  int m_hFile = -1;
  uint32_t m_nNum = 0;
  std::string m_strPath;
};

class CCnfgMng {
public:
  // The file name of the shared configuration file in the program folder.
  static constexpr const char* kFileName = "VYKCnfg.xml";
  // What a configuration file may be (the real file has a few hundred items and nests six deep):
  // a larger, deeper or wider one is not read.
  static XmlBounds Bounds() { return XmlBounds{}; }

  explicit CCnfgMng(bool client);
  ~CCnfgMng() = default;
  CCnfgMng(const CCnfgMng&) = delete;
  CCnfgMng& operator=(const CCnfgMng&) = delete;

  // Defines every item of the catalogue with its default: replaces the client, shared and
  // backup-folder sets, and the service set only when the client flag is clear. Group names
  // come from the language manager, the default folders from the program folder
  // (GetModuleDirA). The second form takes the program folder (GBK, ending in a separator).
  void DefineItems();
  void DefineItems(const std::string& programDir);

  // Overlays the file at path (a GBK path, '\' or '/' separators) on the defined items. err
  // receives the message of a problem (the caller passes an empty text); true when the section
  // of the container's kind was read whole. A successful load can still leave the message of a
  // missing or broken "BakFolder" section in err.
  bool Load(const std::string& path, std::string& err);
  // The same over the bytes of a configuration file already in memory; path only names the
  // file in messages.
  bool LoadText(const std::string& bytes, const std::string& path, std::string& err);

  // Reads one section ("BakFolder", "CnfgVYKClnt" or "CnfgVYKSrvc") into set.
  static bool LoadGroups(CnfgItemSet& set, const TiXmlElement* pSection, std::string& err);
  // Validates an item read from the file and stores it under its group string and keyPath: a
  // new group or item is added; an existing item takes the file's definition and value but keeps
  // its GroupStr, GroupName, Path and ItemOrder.
  static bool SetItem(CnfgItemSet& set, const std::string& keyPath, const CCnfgItem& item,
                      std::string& err);
  // A copy of the first item whose Path equals keyPath (groups in GroupStr order), with found
  // set; the empty item with found clear when there is none or keyPath has no backslash.
  static CCnfgItem FindItem(const CnfgItemSet& set, const std::string& keyPath, bool& found);

  const CnfgItemSet& ClientSet() const { return m_ClientSet; }
  const CnfgItemSet& SharedSet() const { return m_SharedSet; }
  const CnfgItemSet& ServiceSet() const { return m_ServiceSet; }
  const CnfgItemSet& BakFolderSet() const { return m_BakFolderSet; }
  bool IsClient() const { return m_bClient; }
  // Why the last Load or LoadText could not parse its file (kNone when it parsed, or before any
  // load): a message that says only that the file did not open can then be told its cause.
  XmlRefusal LastRefusal() const { return m_lastRefusal; }

private:
  // Load's work after parsing: parsed says whether doc holds the file.
  bool Read(const TiXmlDocument& doc, XmlRefusal parsed, const std::string& path, std::string& err);

  CnfgItemSet m_ClientSet;
  CnfgItemSet m_SharedSet;
  CnfgItemSet m_ServiceSet;
  CnfgItemSet m_BakFolderSet;
  bool m_bClient;
  XmlRefusal m_lastRefusal = XmlRefusal::kNone;
};
