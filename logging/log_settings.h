// What the log reads when it reloads its level switches, and the hook it reads them through.
//
// The switches and the reload interval live in the shared configuration file, which is read by
// the configuration layer above the log. The log therefore reads them through a reader that the
// configuration layer installs (cnfg::InstallLogReload, done by cnfg::ReadConfiguration at
// start-up). Until a reader is installed a reload reads nothing and the switches keep their
// values.
#pragma once

#include <cstdint>
#include <string>

namespace logging {

// The switches and interval one reload yields.
struct LogSettings {
  bool WriteHit = false;
  bool WriteWarn = false;
  bool WriteError = false;
  bool WriteHighest = false;
  bool WriteTrace = false;      // no item: always off
  bool WriteVerboseDF = false;  // no item: always off
  bool WriteVerboseRT = false;  // no item: always off
  int32_t Time = 0;             // seconds, as the item holds it (the log checks its range)
  bool Loaded = false;          // the file loaded without error
  bool Missing = false;         // there is no file (the normal case on many machines)
  std::string Error;            // the loader's message when it did not
  // Whether the file's values count at all. A client's log takes the items' defaults whatever the
  // file holds (its section is a client's, which the reload does not read), so a file that does
  // not give the reload what it looks for is none of the log's business there.
  bool Consulted = true;
};

// Reads the settings of one reload. Called with the log's lock held: it must not write to the
// log.
using LogSettingsReader = LogSettings (*)();

// The reader in use, or null (nothing installed). Safe from any thread.
LogSettingsReader GetLogSettingsReader();
// Installs a reader (null: reloads read nothing). Safe from any thread.
void SetLogSettingsReader(LogSettingsReader reader);

}  // namespace logging
