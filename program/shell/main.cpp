// Ketrin, the data-analysis station: process entry.
#include <string>

#include "platform/base/codepage.h"
#include "platform/qt/app.h"
#include "program/data/data_cache.h"

namespace {

// Opens a test-data file handed on the command line and says in one line what it holds.
std::wstring OpenedFileSummary(const std::wstring& path)
{
  CDataCache cache;
  std::wstring name = path.substr(path.find_last_of(L'/') + 1);
  if (!cache.Open(path) || !cache.FileAdapter())
    return L"无法打开文件: " + name;
  return L"文件: " + name + L", " + std::to_wstring(cache.FileAdapter()->GetRecordCount()) +
         L" 条记录";
}

}  // namespace

int main(int argc, char** argv)
{
  platform::MainWindowOptions options;
  options.title = L"Ketrin";
  if (argc > 1) {
    options.openedFile = platform::Utf8ToWide(argv[1]);
    options.statusText = OpenedFileSummary(options.openedFile);
  }
  return platform::RunMainWindow(argc, argv, options);
}
