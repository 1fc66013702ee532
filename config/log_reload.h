// What the log reads from the shared configuration file when it reloads its level switches.
//
// The log re-reads its switches and its reload interval from "VYKCnfg.xml" in the program folder
// (CLogFile::LoadLogCnfg). A reload builds its own container with the client flag clear and its
// own settings record, so it never touches the process-wide record; it reads the service group
// of keys ("SrvcLogFile\...") when the test system's server program lies in the program folder,
// the client group ("LogFile\...") otherwise. As the container is no client, the file's client
// section is never read: the client group always yields the items' defaults.
//
// Where the file is and whether the server program is present come from a replaceable source,
// so that tests can point the log at a file of their own. The log reads through the reader
// that InstallLogReload installs.
#pragma once

#include <cstdint>
#include <string>

#include "logging/log_settings.h"

namespace cnfg {

// The switches and interval one reload yields (the log's own record).
using LogSettings = logging::LogSettings;

// Reads the log's settings from the configuration file at cnfgPath (a GBK path); service chooses
// the group of keys. A file that does not load leaves the items' defaults.
LogSettings ReadLogSettings(const std::string& cnfgPath, bool service);

// Where a reload finds its file and how it tells service from client.
struct LogReloadSource {
  std::string (*ConfigPath)();  // the configuration file's path (GBK)
  bool (*ServerPresent)();      // the server program lies in the program folder
};

// The program folder's "VYKCnfg.xml" and IsServerProgramPresent.
LogReloadSource DefaultLogReloadSource();
// The source in use (the default until replaced). Safe from any thread.
LogReloadSource GetLogReloadSource();
// Replaces the source (tests). Both pointers must be set.
void SetLogReloadSource(const LogReloadSource& source);

// Makes the log's reloads read the file the source names (logging::SetLogSettingsReader).
// cnfg::ReadConfiguration does it; a program that never reads its configuration can call it.
void InstallLogReload();

}  // namespace cnfg
