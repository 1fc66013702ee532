// Ketrin, the data-analysis station: process entry.
#include <cstdio>
#include <string>
#include <vector>

#include "logging/log_file.h"
#include "platform/base/codepage.h"
#include "platform/qt/app.h"
#include "program/data/data_cache.h"
#include "program/shell/command_line.h"

namespace {

// Opens a test-data file handed on the command line and says in one line what it holds.
std::wstring OpenedFileSummary(const std::wstring& path)
{
  CDataCache cache;
  std::wstring name = platform::ShownText(path.substr(path.find_last_of(L'/') + 1));
  if (!cache.Open(path) || !cache.FileAdapter())
    return L"无法打开文件: " + name;
  return L"文件: " + name + L", " + std::to_wstring(cache.FileAdapter()->GetRecordCount()) +
         L" 条记录";
}

}  // namespace

int main(int argc, char** argv)
{
  const shell::CommandLine line = shell::ParseCommandLine(argc, argv);
  if (line.help || line.version) {
    std::fputs((line.help ? shell::HelpText() : shell::VersionText()).c_str(), stdout);
    return 0;
  }
  CLogFile::GetInstance().SetCountingRule(CLogFile::CountingRule::Program);

  platform::MainWindowOptions options;
  options.title = L"Ketrin";
  for (const std::string& file : line.files) {
    const std::wstring path = platform::FsPathToWide(file);
    if (options.openedFile.empty())
      options.openedFile = path;
    if (!options.statusText.empty())
      options.statusText += L"; ";
    options.statusText += OpenedFileSummary(path);
  }

  std::vector<std::string> qtArguments = line.qtArguments;
  std::vector<char*> qtArgv;
  for (std::string& a : qtArguments)
    qtArgv.push_back(a.data());
  qtArgv.push_back(nullptr);
  int qtArgc = static_cast<int>(qtArguments.size());
  return platform::RunMainWindow(qtArgc, qtArgv.data(), options);
}
