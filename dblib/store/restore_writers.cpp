#include "dblib/store/restore_writers.h"

namespace DovrelStore {

}  // namespace DovrelStore
