// A stand-in for the test system's data downloader in the refresh tests. It appends its arguments
// (one a line, then an empty line) to the file named by KETRIN_STUB_RECORD, reads the task file
// given as its one argument and, for its first task, copies the file named by KETRIN_STUB_SOURCE
// to the task's SaveAs + Name with ".qdr" replaced by "_TempQdrFile.qdr", as the downloader
// leaves a download for the program to take over. The program removes the task file once the
// downloader has ended, so the stub leaves a copy of it beside it (".seen") for the tests. Each
// copy is written under a temporary name and then renamed into place, so that a test that sees a
// file sees it whole. Exit code 0 when it did all that.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <tinyxml.h>

namespace {

std::string Env(const char* name)
{
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Copies `from` to `to` through "to.part", so that `to` appears whole or not at all.
bool CopyWhole(const std::string& from, const std::string& to)
{
  const std::string part = to + ".part";
  std::error_code ec;
  std::filesystem::copy_file(from, part, std::filesystem::copy_options::overwrite_existing, ec);
  if (!ec)
    std::filesystem::rename(part, to, ec);
  if (ec)
    std::filesystem::remove(part, ec);
  return !ec;
}

}  // namespace

int main(int argc, char** argv)
{
  const std::string record = Env("KETRIN_STUB_RECORD");
  if (!record.empty()) {
    std::ofstream out(record, std::ios::app);
    for (int i = 0; i < argc; ++i)
      out << argv[i] << '\n';
    out << '\n';
  }
  if (argc != 2)
    return 2;
  CopyWhole(argv[1], std::string(argv[1]) + ".seen");
  TiXmlDocument doc;
  if (!doc.LoadFile(argv[1], TIXML_ENCODING_LEGACY))
    return 3;
  const TiXmlElement* root = doc.FirstChildElement("root");
  const TiXmlElement* tasks = root ? root->FirstChildElement("Tasks") : nullptr;
  const TiXmlElement* task = tasks ? tasks->FirstChildElement("Task") : nullptr;
  const char* saveAs = task ? task->Attribute("SaveAs") : nullptr;
  const char* name = task ? task->Attribute("Name") : nullptr;
  const std::string source = Env("KETRIN_STUB_SOURCE");
  if (!saveAs || !name || source.empty())
    return 4;
  std::string target = std::string(saveAs) + name;
  const size_t ext = target.rfind(".qdr");
  if (ext == std::string::npos)
    return 5;
  target.replace(ext, 4, "_TempQdrFile.qdr");
  return CopyWhole(source, target) ? 0 : 6;
}
