// The language manager: the one process-wide table of translatable texts by text id.
//
// Every dialog, message box, record dump, configuration caption and log writer asks the manager
// for a text by a constant text id and receives a copy of it in the current language. The manager
// itself is cheap to make: asking for the current language (what the file readers do) builds no
// table. Its tables are built once, on the first request for a text or a table: the built-in
// Chinese texts, one table of them shared by all six languages; the key names of the language
// files on the first load. A language file replaces texts of a language and makes it current.
//
// Texts are narrow code page 936 (GBK) bytes. Windows convert them with GbkToWide before showing
// them; record dumps, configuration captions and log lines use them unchanged.
//
// Threads: lookups may run on any thread while the user-interface thread loads a language file.
// The language tables are published as immutable snapshots that replace each other whole, so a
// reader sees either the tables before a load or those after it, never a half-written one. The
// current language is atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "language/lang_texts.h"

namespace MultiLang {

// The language number: 0 "Ch", 1 "En", 2 "Fr", 3 "Jp", 4 "Korean", 5 "Rus".
using LangType = int32_t;

inline constexpr LangType kLangCh = 0;
inline constexpr LangType kLangEn = 1;
inline constexpr LangType kLangFr = 2;
inline constexpr LangType kLangJp = 3;
inline constexpr LangType kLangKorean = 4;
inline constexpr LangType kLangRus = 5;
inline constexpr int kLangCount = 6;

// Text ids run from 0 to 4704; 4,702 of them have a built-in text (all but 1058, 1059, 3025).
inline constexpr int32_t kMaxTextId = 4704;
inline constexpr size_t kDefaultTextCount = 4702;

// One language. A table that a map creates on insertion is disabled, unnamed and empty.
struct LangTable {
  bool IsEnable = false;
  std::string LangTypeStr;  // display name, set only by a language file
  LangTexts Texts;          // text id -> GBK text (may be empty); copies share it (see LangTexts)
};

using LangTableMap = std::map<LangType, LangTable>;

// One entry of the built-in Chinese table.
struct DefaultLangText {
  int32_t Id;
  std::string_view Text;  // GBK bytes
};

// The built-in table: 4,702 entries in ascending id order, each id once. Static storage.
std::span<const DefaultLangText> DefaultLangTexts();

class MultiLangMng {
public:
  // The one manager, constructed by the first caller (concurrent first callers wait for it). A
  // construction that throws leaves no instance; the next call constructs again.
  static MultiLangMng& Instance();

  MultiLangMng(const MultiLangMng&) = delete;
  MultiLangMng& operator=(const MultiLangMng&) = delete;

  // The text of the id in the current language, by value; "" for an id without a text. When the
  // current language has no table, one warning line is logged, language 0 becomes current and
  // answers (several threads that meet it at once log one line between them).
  std::string GetLangStr(int id);

  // Reads the language file at path (see lang_pack.cpp): replaces the texts of every language
  // the file holds and makes lang current when the file holds it. err is written on problems,
  // never cleared. True when the requested language was found.
  bool LoadLangPack(LangType lang, const std::string& path, std::string& err);

  // The Windows language identifier of the current language: 1033 for English, else 2052.
  int GetLangId() const;

  // "Ch", "En", "Fr", "Jp", "Korean", "Rus" for 0 to 5; "Invld" otherwise.
  static std::string LangTypeToStr(LangType type);
  // The language whose name equals name exactly (case-sensitive); 0 for any other text.
  static LangType StrToLangType(const std::string& name);

  // The built-in Chinese text of an id; nullopt when the id has none.
  static std::optional<std::string_view> DefaultLangStr(int32_t id);
  // All built-in Chinese texts as one shared table, built on the first call (any thread). Every
  // language of the default tables shares it; a table that Shares it holds exactly these texts.
  static const LangTexts& BuiltInTexts();

  // --- Current language ----------------------------------------------------------------------
  LangType GetCurLangType() const { return m_CurLangType.load(std::memory_order_acquire); }
  void SetCurLangType(LangType type) { m_CurLangType.store(type, std::memory_order_release); }

  // --- Language tables, for the language-file loader and the language setting ---------------
  // The current tables: an immutable snapshot that stays valid while the caller holds it.
  std::shared_ptr<const LangTableMap> LangTables() const;
  // Replaces all tables at once; a reader sees the old or the new snapshot, never a mixture. A
  // loader copies the snapshot (*LangTables(); the copy shares the texts, see LangTexts), changes
  // its copy and publishes it here; the texts it changed are frozen on the way, so the next copy
  // shares them too. Loads run on one thread at a time: two loaders copying and publishing at
  // once would lose one's changes.
  void PublishLangTables(LangTableMap tables);
  // The same for a snapshot already made (one that LangTables gave earlier), put back without a
  // copy. A null snapshot changes nothing.
  void PublishLangTables(std::shared_ptr<const LangTableMap> tables);

  // --- Language-file path ---------------------------------------------------------------------
  std::string GetLangFilePath() const;
  void SetLangFilePath(const std::string& path);

  // Key name -> text id, read by LoadLangPack; built on the first call (any thread).
  const std::map<std::string, int32_t>& LangKeyMap() const;

private:
  MultiLangMng();
  ~MultiLangMng();

  // Fills m_LangKeyMap with the key names of the language files (defined in lang_keys.cpp).
  void InitLangKeyMap() const;
  // The built-in Chinese texts (BuiltInTexts) in languages 0 to 5, with 0 and 1 enabled.
  static LangTableMap DefaultTables();
  // Publishes the default tables on the first call (any thread; later calls only wait for it),
  // so that no table is built before a text or a table is asked for.
  void EnsureTables() const;

  // The current tables as this thread last fetched them. A thread re-fetches the snapshot only
  // after a publish, so concurrent readers do not contend on one reference count per lookup.
  // The reference is valid until this thread's next call of ReaderTables.
  const LangTableMap& ReaderTables() const;

  // Language tables, replaced whole on every change (see PublishLangTables). The lock guards
  // the pointer only; a snapshot is never changed once published.
  mutable std::mutex m_TablesLock;
  mutable std::once_flag m_TablesOnce;  // the default tables published (EnsureTables)
  mutable std::shared_ptr<const LangTableMap> m_LangTables;
  mutable std::atomic<uint64_t> m_TablesVersion{0};  // counts publishes; readers compare it

public:
  // The current language; 0 after construction. Read directly by the log dialog, the grid and
  // the record-column captions; changed by a successful load and by the fallback of GetLangStr.
  std::atomic<LangType> m_CurLangType{0};

private:
  mutable std::mutex m_PathLock;  // guards m_LangFilePath
  std::string m_LangFilePath;     // default path after construction, last loaded file afterwards

  // Key name of the language files -> text id, compared byte by byte. Written only by
  // InitLangKeyMap, once, on the first LangKeyMap call, and read only by LoadLangPack afterwards.
  // Declared last so that it is released first at exit, then the path, then the tables.
  mutable std::once_flag m_KeyMapOnce;
  mutable std::map<std::string, int32_t> m_LangKeyMap;
};

}  // namespace MultiLang
