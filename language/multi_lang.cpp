// The language manager: construction, lookup and the language names.
//
// This file is compiled with -fexec-charset=GBK: its narrow literals are code page 936 bytes.
#include "language/multi_lang.h"

#include <algorithm>
#include <array>
#include <utility>

#include "common/shared_constants.h"
#include "logging/log_file.h"
#include "platform/base/fs.h"

namespace MultiLang {
namespace {

// Windows language identifiers handed to message boxes.
constexpr int kLangIdEnglish = 1033;
constexpr int kLangIdChinese = 2052;

constexpr std::array<const char*, kLangCount> kLangNames = {"Ch", "En",     "Fr",
                                                            "Jp", "Korean", "Rus"};

}  // namespace

MultiLangMng& MultiLangMng::Instance()
{
  // Constructed once by the first caller; a constructor that throws leaves no instance and the
  // next call tries again. Destroyed at process exit.
  static MultiLangMng instance;
  return instance;
}

MultiLangMng::MultiLangMng() : m_LangTables(std::make_shared<const LangTableMap>())
{
  SetLangFilePath(platform::ProgramDir() + g_LangFileName);
}

MultiLangMng::~MultiLangMng() = default;

const LangTexts& MultiLangMng::BuiltInTexts()
{
  // Never destroyed, so that a load in the destructor of another static object still finds it;
  // the tables that share it keep their own references.
  static const LangTexts* const builtin = [] {
    auto texts = new LangTexts();
    for (const DefaultLangText& entry : DefaultLangTexts()) {
      texts->emplace(entry.Id, std::string(entry.Text));
    }
    texts->Freeze();
    return texts;
  }();
  return *builtin;
}

LangTableMap MultiLangMng::DefaultTables()
{
  LangTableMap tables;
  for (LangType lang = 0; lang < kLangCount; ++lang) {
    LangTable& table = tables[lang];
    table.Texts = BuiltInTexts();
    if (lang == kLangCh || lang == kLangEn) {
      table.IsEnable = true;
    }
  }
  return tables;
}

void MultiLangMng::EnsureTables() const
{
  std::call_once(m_TablesOnce, [this] {
    auto defaults = std::make_shared<const LangTableMap>(DefaultTables());
    std::lock_guard<std::mutex> hold(m_TablesLock);
    m_LangTables.swap(defaults);
    m_TablesVersion.fetch_add(1, std::memory_order_release);
  });
}

const std::map<std::string, int32_t>& MultiLangMng::LangKeyMap() const
{
  std::call_once(m_KeyMapOnce, [this] { InitLangKeyMap(); });
  return m_LangKeyMap;
}

std::string MultiLangMng::GetLangStr(int id)
{
  const LangTableMap& tables = ReaderTables();
  LangType cur = m_CurLangType.load(std::memory_order_acquire);
  auto table = tables.find(cur);
  bool warn = false;
  if (table == tables.end()) {
    // Only the caller that moves the language back to Chinese writes the warning, so a missing
    // language is logged once even when several threads meet it at the same time.
    warn = m_CurLangType.compare_exchange_strong(cur, kLangCh, std::memory_order_acq_rel);
    table = tables.find(kLangCh);
  }
  std::string text;
  if (table != tables.end()) {
    const auto found = table->second.Texts.find(id);
    if (found != table->second.Texts.end()) {
      text = found->second;
    }
  }
  // Logged after the lookup: the log may itself ask for texts, which can move this thread to a
  // newer snapshot.
  if (warn) {
    CLogFile::GetInstance().WriteLog(logging::kWarn, 0, "%s: 未找到对应的语言类型%d",
                                     "MultiLang::MultiLangMng::GetLangStr", cur);
  }
  return text;
}

int MultiLangMng::GetLangId() const
{
  return GetCurLangType() == kLangEn ? kLangIdEnglish : kLangIdChinese;
}

std::string MultiLangMng::LangTypeToStr(LangType type)
{
  if (type < 0 || type >= kLangCount) {
    return "Invld";
  }
  return kLangNames[static_cast<size_t>(type)];
}

LangType MultiLangMng::StrToLangType(const std::string& name)
{
  for (size_t i = 0; i < kLangNames.size(); ++i) {
    if (name == kLangNames[i]) {
      return static_cast<LangType>(i);
    }
  }
  return kLangCh;
}

std::optional<std::string_view> MultiLangMng::DefaultLangStr(int32_t id)
{
  const std::span<const DefaultLangText> texts = DefaultLangTexts();
  const auto it = std::lower_bound(texts.begin(), texts.end(), id,
                                   [](const DefaultLangText& e, int32_t v) { return e.Id < v; });
  if (it == texts.end() || it->Id != id) {
    return std::nullopt;
  }
  return it->Text;
}

std::shared_ptr<const LangTableMap> MultiLangMng::LangTables() const
{
  EnsureTables();
  std::lock_guard<std::mutex> hold(m_TablesLock);
  return m_LangTables;
}

void MultiLangMng::PublishLangTables(LangTableMap tables)
{
  for (auto& [type, table] : tables)
    table.Texts.Freeze();
  PublishLangTables(std::make_shared<const LangTableMap>(std::move(tables)));
}

void MultiLangMng::PublishLangTables(std::shared_ptr<const LangTableMap> next)
{
  if (next == nullptr)
    return;
  // The defaults go first, so that they never replace what is published here.
  EnsureTables();
  {
    std::lock_guard<std::mutex> hold(m_TablesLock);
    m_LangTables.swap(next);
    m_TablesVersion.fetch_add(1, std::memory_order_release);
  }
  // next now holds the previous snapshot; it is freed here, outside the lock, unless a reader
  // still holds it.
}

const LangTableMap& MultiLangMng::ReaderTables() const
{
  struct Cache {
    const MultiLangMng* owner = nullptr;
    uint64_t version = 0;
    std::shared_ptr<const LangTableMap> tables;
  };
  thread_local Cache cache;
  EnsureTables();
  // The version is read before the snapshot: a reader that sees a new version also sees the
  // snapshot stored before it was counted, or a newer one.
  const uint64_t version = m_TablesVersion.load(std::memory_order_acquire);
  if (cache.owner != this || cache.version != version || !cache.tables) {
    cache.tables = LangTables();
    cache.version = version;
    cache.owner = this;
  }
  return *cache.tables;
}

std::string MultiLangMng::GetLangFilePath() const
{
  std::lock_guard<std::mutex> hold(m_PathLock);
  return m_LangFilePath;
}

void MultiLangMng::SetLangFilePath(const std::string& path)
{
  std::lock_guard<std::mutex> hold(m_PathLock);
  m_LangFilePath = path;
}

}  // namespace MultiLang
