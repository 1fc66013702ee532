#include "dblib/store/restore_writers.h"

namespace DovrelStore {

void InstallDovrelRestores()
{
  static CDovrelRestores restores;
  SetDovrelRestores(&restores);
}

}  // namespace DovrelStore
