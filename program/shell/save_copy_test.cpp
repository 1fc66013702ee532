#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/base/codepage.h"
#include "platform/base/file_io.h"
#include "program/shell/child_frame.h"

namespace {

// The reason a failed copy gives is that of the call that failed first: a close that fails after
// the failed sync does not put its own in its place.
TEST(SaveCopy, AFailedCopyNamesTheFirstFailingCallsReason)
{
  const std::string folder = ::testing::TempDir();
  const std::string source = folder + "/opened.qdr";
  const std::wstring target = platform::FsPathToWide(folder + "/copy.qdr");
  const struct {
    const char* what;
    platform::FileOp op;
    int error;
    bool closeFailsToo;
    const wchar_t* reason;
  } cases[] = {
      {"a sync the disk refuses, then a close that fails", platform::FileOp::kSync, ENOSPC, true,
       L"磁盘空间不足"},
      {"a sync of a file system that turned read-only", platform::FileOp::kSync, EROFS, true,
       L"没有写入此文件夹的权限"},
      {"a close that loses the last bytes", platform::FileOp::kClose, ENOSPC, false,
       L"磁盘空间不足"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::MemoryFiles files;
    files.SetContents(source, std::string(5000, 'Q'));
    const auto in = files.Open(source, platform::OpenMode::kRead);
    ASSERT_NE(in, nullptr);
    // The reservation of the temporary file closes it once; the copy's own close is the second.
    if (c.op == platform::FileOp::kClose || c.closeFailsToo)
      files.FailAt(platform::FileOp::kClose, 2, false, c.op == platform::FileOp::kClose ? c.error
                                                                                        : EIO);
    if (c.op != platform::FileOp::kClose)
      files.FailAt(c.op, 1, false, c.error);
    std::wstring reason;
    EXPECT_FALSE(CopyOpenedFile(*in, files, target, 0, {}, &reason));
    EXPECT_EQ(reason, c.reason) << platform::WideToUtf8(reason);
    EXPECT_EQ(files.Paths(), std::vector<std::string>{source}) << "nothing but the opened file";
  }
}

}  // namespace
