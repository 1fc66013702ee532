// The XML settings profile: a program's settings in one XML file, addressed like an INI
// profile.
//
// A setting is named by a section path of backslash-separated words and a key; its value is the
// attribute "value" of the key's element, which lies inside the elements of the section words
// inside the root element "params":
//
//   <?xml version="1.0" encoding="utf-8" ?>
//   <params>
//       <KetrinParameter>
//           <UnitParams>
//               <UnitV value="1" />
//
// Words and keys are element names in UTF-8, compared byte for byte; values are UTF-8 texts of
// any length. Elements of one parent keep the order in which they were first created.
//
// The file changes only at Load, Save and Close (and at destruction, which closes): every write
// in between lives in the document in memory, and is remembered so that Save or Close can lay it
// over the file as it then stands. A setting the user confirms is saved at once with Save, so
// that it outlives a run that ends without closing. After Close the profile still answers reads
// and takes writes, but nothing reaches the file again unless it is opened anew.
//
// Files are written whole into "<path>.tmp" and then renamed over the path, so a failed or
// interrupted save never leaves half a profile behind. A file that cannot be used is kept as
// "<path>.bak" before Load replaces it with the default document.
//
// Paths are wide texts; the file system sees them as UTF-8. One thread (the user-interface
// thread) uses a profile; it has no lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "common/xml_text.h"
#include "platform/base/file_io.h"

namespace NS_ZEQ {

class CXmlProfile {
public:
  // The document written when no usable profile exists.
  static constexpr const char* kDefaultDocument =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<params></params>";

  CXmlProfile();
  CXmlProfile(const CXmlProfile&) = delete;
  CXmlProfile& operator=(const CXmlProfile&) = delete;
  virtual ~CXmlProfile();  // Close, then the document is freed

  // Discards the document when the profile is open, then loads the file. False when it cannot be
  // read or parsed, and when it is refused unparsed (no regular file, larger than
  // kXmlSettingsFileCap, too deep or too wide: see common/xml_text.h); a refusal is logged with
  // the file and its cause. On a parsed file the profile is open and root is the first element
  // "params"; the result says whether that root exists (without it every lookup fails).
  bool Open(const std::wstring& path);

  // Writes a fresh default profile to the path and opens it. Whatever stood at the path is first
  // kept as "<path>.bak" (replacing an older copy; a copy that could not be written and synced
  // whole leaves the older one). False, with the profile closed, when the default cannot be
  // written. The backup is synced and the default written through `files`.
  bool Load(const std::wstring& path, platform::FileSystem& files = platform::PosixFiles());

  // When open: writes the settings to the file it was opened from and closes the profile. The
  // file is read again first: when it still reads, the writes made since Open or the last Save
  // that changed a value are laid over what it now holds (so that another process's settings
  // written meanwhile stay), otherwise the document replaces it. A file that no one may write
  // (no write permission bit) is left as it is. False (and an error line in the log) when the
  // file is read-only or could not be written; true otherwise, also when the profile was not
  // open.
  bool Close();

  // When open and written since Open or the last Save: writes the settings to the file as Close
  // does, and stays open. False (and an error line in the log) when the file is read-only or
  // could not be written: the writes are then kept for the next Save or Close. True otherwise,
  // also when there was nothing to write.
  bool Save();

  // Closes without writing: the document stays in memory as after Close, and the file stays as
  // it was found (for a program that only reads a profile it was given).
  void Forget() { m_open = false; }

  bool IsOpen() const { return m_open; }
  // Why the last Open read nothing: kNone when it parsed the file (with or without a root).
  XmlRefusal LastOpenRefusal() const { return m_lastRefusal; }
  // Whether the last Load kept what stood at its path as "<path>.bak".
  bool KeptBackup() const { return m_keptBackup; }
  const TiXmlElement* Root() const { return m_root; }

  // The key's element when the whole path exists; never creates anything. Null for a null root,
  // section or key.
  TiXmlElement* FindNode(const wchar_t* section, const wchar_t* key);
  // The key's element, creating each missing element of the path as the last child of its
  // parent. Null for a null root, section or key, and when a missing element would get a name
  // that XML does not allow (an empty word, for one): such an element would make the file
  // unreadable.
  TiXmlElement* FindOrCreateNode(const wchar_t* section, const wchar_t* key);

  // No element: the default. An element without "value": 0. Otherwise the value read as "%d"
  // reads it (blanks, sign, digits; 0 when no digit comes first; clamped to the 32-bit range).
  int GetInt(const wchar_t* section, const wchar_t* key, int defaultValue);
  // The "value" of the element; the default when the element or its attribute is missing. A
  // text WriteString wrote comes back as it was, a path holding file-system bytes that are no
  // UTF-8 (platform::FsPathToWide) among them.
  std::wstring GetString(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue);

  // Sets "value" to "%d" of the value; false when the element cannot be found or made.
  bool WriteInt(const wchar_t* section, const wchar_t* key, int value);
  // Sets "value" to the text; a null text removes the key's element (true also when it was
  // missing). False when the element cannot be found or made.
  bool WriteString(const wchar_t* section, const wchar_t* key, const wchar_t* text);

  // A colour (red in the low byte, green, blue) from a stored text: the first three runs of
  // decimal digits, each cut to its low 8 bits; missing runs give 0.
  static uint32_t GetColor(const std::wstring& text);
  // "RGB(%d, %d, %d)" of a colour.
  static std::wstring WriteColor(uint32_t color);

  // The text of a document in the layout of TinyXML's printer (four blanks per level, no more
  // than eight levels' worth however deep an element lies), or, not `indented`, with no line
  // break or blank between the markup; every attribute value and text escaped so that any XML
  // parser reads it back unchanged, except the control characters XML cannot carry (all below
  // 0x20 but tab, line feed and carriage return), which are left out. Texts pass byte for byte:
  // they are in whatever encoding the document's declaration names.
  static std::string DocumentText(const TiXmlDocument& doc, bool indented = true);
  // Writes DocumentText into "<path>.tmp", syncs it and renames it over the UTF-8 path: laid out
  // without blanks when the usual layout would be larger than kXmlSettingsFileCap, and not at
  // all when even that is larger (what is written is read again). False when it is not written
  // or any step fails (the file at the path is then unchanged and the temporary file gone).
  static bool SaveDocument(const TiXmlDocument& doc, const std::string& path,
                           platform::FileSystem& files = platform::PosixFiles());
  // Whether a regular file stands at the UTF-8 path whose permission bits let no one write it: a
  // settings file made read-only on purpose, which the program leaves as it is.
  static bool IsReadOnlyFile(const std::string& path);

private:
  // A write since Open: the path's element names (the key last) and the value set, or none for
  // a key removed.
  struct Change {
    std::vector<std::string> pieces;
    std::optional<std::string> value;
  };

  // The UTF-8 element names of a section path and key.
  static std::vector<std::string> Pieces(const wchar_t* section, const wchar_t* key);
  // Walks the path; creates missing elements when create is set.
  TiXmlElement* Walk(const wchar_t* section, const wchar_t* key, bool create);
  // Sets the key's "value" (UTF-8), remembering the write unless the value stood so already.
  bool SetValue(const wchar_t* section, const wchar_t* key, const std::string& value);
  void Remember(const wchar_t* section, const wchar_t* key, std::optional<std::string> value);
  static void Replay(TiXmlElement* root, const Change& change);
  // Lays the remembered writes over the file (or the document over a file that no longer reads)
  // and forgets them once written; caller names the operation in the log.
  bool WriteBack(const char* caller);
  void Discard();  // empties the document, clears root and open, forgets the writes

  TiXmlDocument m_doc;
  bool m_open = false;
  TiXmlElement* m_root = nullptr;  // inside m_doc, or null
  std::string m_path;              // UTF-8 path of the last Open
  XmlRefusal m_lastRefusal = XmlRefusal::kNone;
  bool m_keptBackup = false;
  std::vector<Change> m_changes;   // the writes since Open, each path once, by first write
};

}  // namespace NS_ZEQ
