/*
 * Keeps one process-wide record layout behind a mutex, together with the owner that set it last.
 * Setting replaces whatever is there; clearing works only for the present owner, so a former
 * owner's late call cannot remove a newer layout.
 */
#include "common/records/current_record_layout.h"

#include <mutex>

namespace {

struct State {
  std::mutex lock;
  CurrentRecordLayout layout;
  const void* owner = nullptr;
  bool set = false;
};

State& Current()
{
  static State state;
  return state;
}

}  // namespace

void SetCurrentRecordLayout(const void* owner, const VYK90::VarInfoTable* table,
                            int32_t varPartLength)
{
  State& s = Current();
  std::lock_guard<std::mutex> guard(s.lock);
  s.layout = CurrentRecordLayout{table, varPartLength};
  s.owner = owner;
  s.set = true;
}

bool ClearCurrentRecordLayout(const void* owner)
{
  State& s = Current();
  std::lock_guard<std::mutex> guard(s.lock);
  // The flag is tested as well, because a null owner would match the unset state.
  if (!s.set || s.owner != owner)
    return false;
  s.layout = CurrentRecordLayout{};
  s.owner = nullptr;
  s.set = false;
  return true;
}

bool IsCurrentRecordLayoutOwner(const void* owner)
{
  State& s = Current();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.set && s.owner == owner;
}

CurrentRecordLayout GetCurrentRecordLayout()
{
  State& s = Current();
  std::lock_guard<std::mutex> guard(s.lock);
  // The lock covers copying the pointer, not later use of the table.
  return s.layout;
}

const VYK90::VarInfoTable* CurrentVarInfoTable()
{
  return GetCurrentRecordLayout().table;
}
