// Loading a language file that names every key (4,690 items in one "En" element, about 150 KB),
// beside a bare TinyXML parse of the same bytes, so that the loader's own share shows. With
// KETRIN_BENCH_QUICK=1 the file names the first 200 keys only. Prints bytes and items per second.
// Also the shipped language file (language/VYKLang.xml) loaded whole.
#include <benchmark/benchmark.h>
#include <tinyxml.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "language/lang_keys.h"
#include "language/multi_lang.h"

namespace {

bool Quick()
{
  const char* quick = std::getenv("KETRIN_BENCH_QUICK");
  return quick != nullptr && std::strcmp(quick, "1") == 0;
}

struct LangFile {
  std::string bytes;
  std::string path;  // removed when the process ends
  size_t items = 0;

  ~LangFile()
  {
    if (!path.empty())
      std::remove(path.c_str());
  }
};

const LangFile& File()
{
  static const LangFile file = [] {
    LangFile f;
    const auto rows = MultiLang::LangKeyRows();
    const size_t n = Quick() ? 200 : rows.size();
    std::string items;
    for (size_t i = 0; i < n; ++i) {
      items += "\t\t\t<Item " + std::string(rows[i].Key) + "=\"English text " +
               std::to_string(rows[i].Id) + "\" />\r\n";
    }
    f.items = n;
    f.bytes =
        "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\r\n<root>\r\n\t<MultiLang>\r\n"
        "\t\t<Lang LangType=\"En\" LangTypeStr=\"English\" IsEnable=\"1\" ItemsCount=\"" +
        std::to_string(n) + "\">\r\n" + items + "\t\t</Lang>\r\n\t</MultiLang>\r\n</root>\r\n";
    f.path = (std::filesystem::temp_directory_path() /
              ("lang_pack_bench_" + std::to_string(getpid()) + ".xml"))
                 .string();
    std::ofstream(f.path, std::ios::binary) << f.bytes;
    return f;
  }();
  return file;
}

void Report(benchmark::State& state)
{
  const double n = static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(n * static_cast<double>(File().bytes.size())));
  state.counters["items/s"] =
      benchmark::Counter(n * static_cast<double>(File().items), benchmark::Counter::kIsRate);
  state.counters["file_bytes"] = static_cast<double>(File().bytes.size());
}

void BM_LoadLangPack(benchmark::State& state)
{
  MultiLang::MultiLangMng& mng = MultiLang::MultiLangMng::Instance();
  const LangFile& file = File();
  std::string err;
  for (auto _ : state) {
    const bool ok = mng.LoadLangPack(MultiLang::kLangEn, file.path, err);
    if (!ok)
      state.SkipWithError(err.c_str());
    benchmark::DoNotOptimize(ok);
  }
  Report(state);
}
BENCHMARK(BM_LoadLangPack)->Unit(benchmark::kMillisecond);

void BM_TinyXmlParseOnly(benchmark::State& state)
{
  const LangFile& file = File();
  for (auto _ : state) {
    TiXmlDocument doc;
    doc.Parse(file.bytes.c_str(), nullptr, TIXML_ENCODING_LEGACY);
    if (doc.Error())
      state.SkipWithError(doc.ErrorDesc());
    benchmark::DoNotOptimize(doc.FirstChild());
  }
  Report(state);
}
BENCHMARK(BM_TinyXmlParseOnly)->Unit(benchmark::kMillisecond);

// The language file that ships with the program, as the start-up, each file opening in English
// and the language commands load it.
void BM_LoadShippedLangFile(benchmark::State& state)
{
  MultiLang::MultiLangMng& mng = MultiLang::MultiLangMng::Instance();
  std::string err;
  for (auto _ : state) {
    const bool ok = mng.LoadLangPack(MultiLang::kLangEn, KETRIN_SHIPPED_LANG_FILE, err);
    if (!ok)
      state.SkipWithError(err.c_str());
    benchmark::DoNotOptimize(ok);
  }
  state.counters["file_bytes"] =
      static_cast<double>(std::filesystem::file_size(KETRIN_SHIPPED_LANG_FILE));
}
BENCHMARK(BM_LoadShippedLangFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
