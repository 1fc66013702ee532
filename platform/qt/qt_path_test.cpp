#include "platform/qt/qt_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <filesystem>
#include <fstream>

#include "platform/base/codepage.h"
#include "tests/support/temp_dir.h"

namespace {

// A path put into a control and read back keeps every character: bytes of a name that are no
// UTF-8 (code page 936 ones, as the test system's Windows machines name files), characters past
// U+FFFF and plain ones.
TEST(QtPath, AWidePathComesBackFromQtWhole)
{
  for (const std::string bytes :
       {"/data/o\xB1\xA8/g\xB5\xE7.qdr", "/data/\xE6\x8A\xA5/\xF0\x9F\x94\x8B.qdr", "/data/a b"}) {
    const std::wstring wide = platform::FsPathToWide(bytes);
    EXPECT_EQ(platform::WideOfQt(QString::fromStdWString(wide)), wide) << bytes;
  }
}

// Qt's dialogs name a file whose name is no UTF-8 with U+FFFD in place of its bytes: the path
// they choose is found on the disk under its own bytes. A name two entries read alike as, and a
// name typed for a new file, stay as Qt gives them.
TEST(QtPath, ADialogsChoiceIsTheFileOnTheDiskByteForByte)
{
  const testsupport::TempDir dir("qt_path");
  ASSERT_TRUE(dir.Made());
  const std::string folder = dir.Path() + "o\xB1\xA8";
  const std::string file = folder + "/g\xB5\xE7.qdr";
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  std::ofstream(file) << "x";
  std::ofstream(folder + "/t\xB5\xE7.qdr") << "x";
  std::ofstream(folder + "/t\xB5\xE8.qdr") << "x";
  const struct {
    std::string asQt;  // the bytes Qt reads the name from
    std::wstring chosen;
  } cases[] = {
      {file, platform::FsPathToWide(file)},
      {folder, platform::FsPathToWide(folder)},
      {folder + "/new.qdr", platform::FsPathToWide(folder + "/new.qdr")},
      {folder + "/t\xB5\xE7.qdr",
       platform::FsPathToWide(folder + "/") + QFile::decodeName("t\xB5\xE7.qdr").toStdWString()},
  };
  for (const auto& c : cases) {
    const QString qt = QFile::decodeName(QByteArray::fromStdString(c.asQt));
    EXPECT_EQ(platform::WideOfChosenPath(qt), c.chosen) << c.asQt;
  }
}

// A dropped file's URL names a byte of a name that is no UTF-8 as its %XX: the path keeps it.
TEST(QtPath, ADroppedFilesUrlGivesItsPathByteForByte)
{
  const struct {
    const char* url;
    std::string path;
  } cases[] = {
      {"file:///data/o%B1%A8/g%B5%E7.qdr", "/data/o\xB1\xA8/g\xB5\xE7.qdr"},
      {"file:///data/%E6%8A%A5/a%20b.qdr", "/data/\xE6\x8A\xA5/a b.qdr"},
      {"file:///data/100%25.qdr", "/data/100%.qdr"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::WideOfLocalFileUrl(QUrl::fromEncoded(c.url)),
              platform::FsPathToWide(c.path))
        << c.url;
}

}  // namespace
