// One reading of the shared configuration file into a settings record, as the deliverables'
// start-up does it: a container with the caller's client flag, every item defined, the file
// "VYKCnfg.xml" of the program folder overlaid, the values copied into the record, the container
// discarded. Every reading starts again from the built-in defaults.
#pragma once

#include <string>

#include "common/xml_text.h"

class CCnfgSettings;

namespace cnfg {

// Fills record from the file at path (GBK; the program folder's "VYKCnfg.xml" in the first
// form). A file that is there but does not load leaves the defaults for what it did not give,
// and one warning line with the loader's message goes to the log; a missing file silently
// leaves the defaults. True when the file loaded; err receives the loader's message, and refusal
// (when given) why the file could not be parsed (kNone when it was). Also makes the log reload
// its switches through the configuration (InstallLogReload).
bool ReadConfiguration(CCnfgSettings& record, bool client, std::string& err);
bool ReadConfiguration(CCnfgSettings& record, bool client, const std::string& path,
                       std::string& err, XmlRefusal* refusal = nullptr);

}  // namespace cnfg
