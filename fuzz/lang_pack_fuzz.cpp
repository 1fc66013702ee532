// The language-file loader over arbitrary bytes: each input is written to a file and loaded for
// English and then for Chinese, starting from the built-in texts every time. Checks that a load
// never adds or removes a text id, keeps the current language one of the six, and never takes a
// text whose arguments differ from those of the built-in text.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "fuzz/fuzz_support.h"
#include "language/lang_pack.h"
#include "language/multi_lang.h"
#include "logging/log_file.h"

namespace {

struct Setup {
  std::filesystem::path dir;  // removed with everything in it when the process ends
  std::string path;
  std::shared_ptr<const MultiLang::LangTableMap> builtin;

  ~Setup()
  {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

const Setup& Once()
{
  static const Setup setup = [] {
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::path(fuzzsupport::ScratchDir()) / ("lang_pack_fuzz_" + std::to_string(getpid()));
    fs::create_directories(dir / "log");
    CLogFile::GetInstance().SetLogName((dir / "log" / "FUZZ").string().c_str());
    Setup s;
    s.dir = dir;
    s.path = (dir / "VYKLang.xml").string();
    s.builtin = MultiLang::MultiLangMng::Instance().LangTables();
    return s;
  }();
  return setup;
}

// Larger inputs say nothing that smaller ones do not (the real file is about 250 KiB).
constexpr size_t kMaxInput = 512u << 10;

void Check(bool ok)
{
  if (!ok)
    std::abort();
}

// Puts the built-in tables back (the snapshot itself, no copy) when it goes. Done within the
// input that changed them, the tables it lets go even out what the input allocated, so that
// libFuzzer does not take the input for a leak and run it a second time to look.
struct Restore {
  MultiLang::MultiLangMng& mng;
  const std::shared_ptr<const MultiLang::LangTableMap>& builtin;
  ~Restore() { mng.PublishLangTables(builtin); }
};

}  // namespace

// Every allocation under the address sanitizer records the stack that made it, 30 frames deep by
// default. A load that changes a language copies its table (thousands of texts), so that
// recording took much of a run; four frames still name the allocating code in a report.
// ASAN_OPTIONS set for a run overrides this.
extern "C" const char* __asan_default_options()
{
  return "malloc_context_size=4";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > kMaxInput)
    return 0;
  const Setup& setup = Once();
  MultiLang::MultiLangMng& mng = MultiLang::MultiLangMng::Instance();
  // Every input starts from the built-in texts: one that changes them puts them back before it
  // ends (see Restore).
  const std::shared_ptr<const MultiLang::LangTableMap>& clean = setup.builtin;
  mng.SetCurLangType(MultiLang::kLangCh);

  std::FILE* f = std::fopen(setup.path.c_str(), "wb");
  if (f == nullptr)
    return 0;
  if (size > 0)
    std::fwrite(data, 1, size, f);
  std::fclose(f);

  std::string err;
  mng.LoadLangPack(MultiLang::kLangEn, setup.path, err);
  mng.LoadLangPack(MultiLang::kLangCh, setup.path, err);

  const MultiLang::LangType cur = mng.GetCurLangType();
  Check(cur >= 0 && cur < MultiLang::kLangCount);
  const auto tables = mng.LangTables();
  if (tables == clean)
    return 0;  // unchanged: the built-in texts
  const Restore restore{mng, clean};
  Check(tables->size() == static_cast<size_t>(MultiLang::kLangCount));
  // Texts and built-in texts both run in ascending id order: one walk over the two.
  const std::span<const MultiLang::DefaultLangText> builtin = MultiLang::DefaultLangTexts();
  for (const auto& [type, table] : *tables) {
    // Texts the loads left shared with the built-in tables are those very texts: checked there.
    const auto before = clean->find(type);
    if (before != clean->end() && table.Texts.Shares(before->second.Texts))
      continue;
    Check(table.Texts.size() == MultiLang::kDefaultTextCount);
    auto next = builtin.begin();
    for (const auto& [id, text] : table.Texts) {
      while (next != builtin.end() && next->Id < id)
        ++next;
      Check(next != builtin.end() && next->Id == id);
      if (text != next->Text)
        Check(MultiLang::SameFormatArgs(next->Text, text));
    }
  }
  return 0;
}
