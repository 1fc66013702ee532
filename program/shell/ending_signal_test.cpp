// The program ended from outside (a desktop session that ends, `kill`, a terminal that closes):
// it ends as its own close does, and writes the settings a close writes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "program/shell/ketrin_app.h"
#include "tests/support/program_beside.h"
#include "tests/support/temp_dir.h"

namespace {

#ifdef KETRIN_EXE
TEST(KetrinEnding, SigtermOrSighupEndsTheProgramAsItsCloseDoesWithItsSettingsWritten)
{
  for (const int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    const testsupport::TempDir dir("ending_signal");
    ASSERT_TRUE(dir.Made());
    testsupport::PlaceProgram(KETRIN_EXE, dir.Path());
    const std::string profile = dir.Path() + shell::kProfileFile;
    // The start makes an empty profile (its handlers of the signals are in place by then); the
    // settings go into it as the program ends.
    const auto made = [&] { return std::filesystem::exists(profile); };
    const testsupport::ProgramRun run =
        testsupport::RunProgramUntil(dir.Path(), {"-Lang", "1"}, made, signal);
    ASSERT_TRUE(run.started);
    ASSERT_FALSE(run.endedByItself) << "the program ended by itself, status " << run.status;
    EXPECT_TRUE(WIFEXITED(run.endStatus) && WEXITSTATUS(run.endStatus) == 0)
        << "wait status " << run.endStatus;
    const std::string written = testsupport::ReadFileBytes(profile);
    EXPECT_NE(written.find("<LanguageType value=\"1\" />"), std::string::npos) << written;
  }
}
#endif

}  // namespace
