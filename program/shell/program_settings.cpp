/*
 * Finds the per-user INI file and opens it through QSettings only after its type and size pass a
 * check made with stat, which does not open the file. A refusal travels as a SettingsRefusal,
 * which SettingsRefusalText turns into words.
 */
#include "program/shell/program_settings.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace shell {

namespace {

// Both names shape the path: the file is Ketrin.ini in QSettings' folder for tarvox. The probe and
// the real settings must share the organisation, or the check would look at another file.
constexpr const char* kOrganisation = "tarvox";
constexpr const char* kApplication = "Ketrin";

}  // namespace

QString ProgramSettingsPath()
{
  // QSettings keeps the folder it chose (QSettings::setPath included) to itself; a settings object
  // of a name no file bears tells it without reading the program's file.
  const QSettings probe(QSettings::IniFormat, QSettings::UserScope, kOrganisation,
                        QString(kApplication) + ".path");
  return QFileInfo(probe.fileName()).absolutePath() + "/" + kApplication + ".ini";
}

std::unique_ptr<QSettings> OpenProgramSettings(SettingsRefusal& why)
{
  // Reset first, so that a value left from an earlier call cannot refuse this one.
  why = SettingsRefusal::kNone;
  struct stat st {};
  // A missing file fails the stat and leaves kNone, so it goes on to be opened. stat follows
  // links: a link to a regular file passes.
  if (::stat(QFile::encodeName(ProgramSettingsPath()).constData(), &st) == 0) {
    // Type comes before size, so a pipe is reported as not regular. A file of exactly 1048576
    // bytes is still opened; one byte more is refused.
    if (!S_ISREG(st.st_mode))
      why = SettingsRefusal::kNotRegular;
    else if (static_cast<uint64_t>(st.st_size) > kProgramSettingsCap)
      why = SettingsRefusal::kTooLarge;
  }
  if (why != SettingsRefusal::kNone)
    return nullptr;
  return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, kOrganisation,
                                     kApplication);
}

std::wstring SettingsRefusalText(SettingsRefusal why, int language)
{
  const bool english = language == 1;
  switch (why) {
    case SettingsRefusal::kNone: break;
    case SettingsRefusal::kNotRegular:
      return english ? L"The settings file is not a regular file; it is left as it is"
                     : L"设置文件不是普通文件, 未作改动";
    case SettingsRefusal::kTooLarge:
      return english ? L"The settings file is too large (more than 1 MiB); it is left as it is"
                     : L"设置文件过大 (超过 1 MiB), 未作改动";
  }
  return std::wstring();
}

}  // namespace shell
