// A fresh folder under the system's temporary folder for one test, removed with everything in
// it when the object goes. Header only: the tests of every folder use it, platform/base's too.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace testsupport {

class TempDir {
public:
  // `tag` names the folder ("/tmp/ketrin_<tag>_XXXXXX") so that leftovers show their test.
  explicit TempDir(const std::string& tag = "test")
  {
    std::string pattern = "/tmp/ketrin_" + tag + "_XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr)
      m_path = pattern + "/";
  }
  ~TempDir()
  {
    std::error_code ec;
    if (!m_path.empty())
      std::filesystem::remove_all(m_path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder, ending in '/'; empty when it could not be made.
  const std::string& Path() const { return m_path; }
  bool Made() const { return !m_path.empty(); }

  // Writes bytes into the file `name` of the folder and gives its path.
  std::string Write(const std::string& name, const std::string& bytes) const
  {
    const std::string path = m_path + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // The bytes of the file `name` of the folder (empty when there is none).
  std::string Read(const std::string& name) const
  {
    std::ifstream in(m_path + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

private:
  std::string m_path;
};

}  // namespace testsupport
