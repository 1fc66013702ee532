/*
 * Pins the exact text and caption that OpenFailureMessage builds from an open result, the readers'
 * failure, a path and a language. The first test runs a table of cases without reader messages;
 * the second passes one reader message and checks whether it merges with the reason or stands
 * before it. Expected texts are written out whole, so a changed space or line break fails too.
 */
#include "program/shell/open_failure_text.h"

#include <gtest/gtest.h>

namespace {

using Result = CKetrinDoc::OpenResult;

TEST(OpenFailureText, TheReasonOfTheReadersAndTheDownloadNoteForAFileWithoutRecords)
{
  const std::wstring download = L"提示:\n\n 当前下载文件没有数据, 请稍等一会再尝试打开!";
  const std::wstring downloadEn =
      L"Notify:\n\n The download file without the data, please wait for a moment and then try "
      L"to open!";
  // `what` takes no part in the call; it is printed when a case fails, to tell which row it was.
  struct Case {
    const char* what;
    Result result;
    OpenResult failure;
    int language;
    std::wstring text;
    std::wstring caption;
  };
  // The path here must match the one the loop below passes, since each expected text ends with it.
  const std::wstring file = L"\n\n文件: /d/a.qdr";
  const std::wstring fileEn = L"\n\nFile: /d/a.qdr";
  // A number given to Fail shows up in the text where the reason uses it: 25 as the byte count, 77
  // as the version. The 13 of the no-permission case does not appear. The last two rows pass a
  // default OpenResult, so no reason is named and the download note is expected.
  const Case cases[] = {
      {"no records: a download still being written", Result::FileNotOpened,
       OpenResult::Fail(OpenCode::kNoRecords), 0, download + file, L"提示"},
      {"no records in English", Result::FileNotOpened, OpenResult::Fail(OpenCode::kNoRecords), 1,
       downloadEn + fileEn, L"Notify"},
      {"not a test-data file", Result::FileNotOpened, OpenResult::Fail(OpenCode::kBadMagic), 0,
       L"文件标识不为: TARVOX" + file, L"提示"},
      {"too short, with its size", Result::FileNotOpened, OpenResult::Fail(OpenCode::kTooShort, 25),
       1, L"Not a test-data file: the file is too short (25 bytes)." + fileEn, L"Notify"},
      {"unknown version", Result::FileNotOpened, OpenResult::Fail(OpenCode::kUnknownVersion, 77), 0,
       L"无法识别的qdr文件版本(77)" + file, L"提示"},
      {"damaged step section", Result::FileNotOpened, OpenResult::Fail(OpenCode::kDamagedSteps), 1,
       L"The step section is damaged and the record length cannot be found." + fileEn, L"Notify"},
      {"no permission", Result::FileNotOpened, OpenResult::Fail(OpenCode::kNoPermission, 0, 13), 0,
       L"没有读取该文件的权限" + file, L"提示"},
      {"an index that could not be built names no reason", Result::IndexFailed, OpenResult{}, 0,
       download + file, L"提示"},
      {"the curve pane's copy names no reason", Result::CurveFileFailed, OpenResult{}, 1,
       downloadEn + fileEn, L"Notify"},
  };
  for (const Case& c : cases) {
    const shell::MessageText got =
        shell::OpenFailureMessage(c.result, c.failure, L"/d/a.qdr", c.language);
    EXPECT_EQ(got.text, c.text) << c.what;
    EXPECT_EQ(got.caption, c.caption) << c.what;
  }
}

// What the readers said while the file opened goes into the one box: a message the reason
// repeats once, any other before it.
TEST(OpenFailureText, TheReadersMessagesJoinTheOneBox)
{
  // The reader's message equals the reason built for version 131, so the text must hold it once.
  const shell::MessageText unknown = shell::OpenFailureMessage(
      Result::FileNotOpened, OpenResult::Fail(OpenCode::kUnknownVersion, 131), L"/d/b.qdr", 0,
      {L"无法识别的qdr文件版本(131)"});
  EXPECT_EQ(unknown.text, L"无法识别的qdr文件版本(131)\n\n文件: /d/b.qdr");
  EXPECT_EQ(unknown.caption, L"提示");
  // Here the message differs from the reason, so both stay, the message first and a blank line
  // between them.
  const shell::MessageText other = shell::OpenFailureMessage(
      Result::FileNotOpened, OpenResult::Fail(OpenCode::kBadRecordLength, 900), L"/d/c.qdr", 1,
      {L"Step Set Record Data Len Not Match"});
  EXPECT_EQ(other.text,
            L"Step Set Record Data Len Not Match\n\nInvalid record length 900; records of 36 to "
            L"804 bytes can be read.\n\nFile: /d/c.qdr");
}

}  // namespace
