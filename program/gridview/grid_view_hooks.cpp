/*
 * Each accessor builds its function-local static on first call and hands every later caller a
 * reference to that same object.
 */
#include "program/gridview/grid_view_hooks.h"

namespace gridview {

GridSharedState& SharedGridState()
{
  static GridSharedState state;
  return state;
}

std::map<unsigned, GridCommandHandler>& GridCommandHooks()
{
  static std::map<unsigned, GridCommandHandler> hooks;
  return hooks;
}

GridDialogEntries& DialogEntries()
{
  static GridDialogEntries entries;
  return entries;
}

}  // namespace gridview
