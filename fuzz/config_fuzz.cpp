// Fuzz target of the configuration file loader: any bytes as the content of "VYKCnfg.xml", read
// by a client container and by a service container, then copied into a settings record.
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/cnfg_mng.h"
#include "config/cnfg_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (const bool client : {true, false}) {
    CCnfgMng mng(client);
    mng.DefineItems("/opt/ketrin/");
    std::string err;
    mng.LoadText(bytes, "VYKCnfg.xml", err);
    CCnfgSettings settings;
    settings.FromItems(mng, "/opt/ketrin/");
    bool found = false;
    CCnfgMng::FindItem(mng.ClientSet(), "VYK\\SvrIP1", found);
  }
  return 0;
}
