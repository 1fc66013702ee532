/*
 * Adapts the tab strip's two editor entries to modal dialogs. The curve-group entry packs the
 * request and the strip's profile into the dialog's arguments, while the step entry lends its
 * dialog a private copy of the step choices. Each returns an empty optional when its dialog
 * reports false, so a cancel carries no result.
 */
#include "program/curveview/curve_dialog_entries.h"

#include "program/curves/contrast_file_item.h"
#include "program/curves/graph_step_choice.h"
#include "program/curveview/dlg_graph_step_setting.h"
#include "program/curveview/graph_set_dlg.h"
#include "program/curveview/graph_tab_ctrl.h"

namespace curveview {

namespace {

std::optional<CurveGroupEditResult> EditGroups(CJqGraphTabCtrl& strip,
                                               const CurveGroupEditRequest& request)
{
  CurveGroupDialogArgs args;
  args.table = request.table;
  args.groups = request.groups;
  args.current = request.current;
  args.addNew = request.addNew;
  args.contrast = request.comparison;
  args.profile = strip.Profile();
  CurveGroupDialogResult out;
  if (!RunCurveGroupDialog(&strip, args, out))
    return std::nullopt;
  return CurveGroupEditResult{out.groups, out.panelColor};
}

std::optional<StepSettingResult> EditSteps(CJqGraphTabCtrl& strip,
                                           const std::vector<ContrastFileItem*>& files,
                                           const std::shared_ptr<const StepChoiceLists>& choices)
{
  // The incoming lists are const, so the dialog works on a fresh copy, empty if there is no
  // source.
  auto lists = std::make_shared<StepChoiceLists>();
  if (choices)
    *lists = *choices;
  if (!RunStepSettingDialog(&strip, files, *lists))
    return std::nullopt;
  return StepSettingResult{files, std::move(lists)};
}

}  // namespace

void InstallCurveDialogEntries()
{
  CurveGroupEditorEntry() = EditGroups;
  StepSettingEditorEntry() = EditSteps;
}

}  // namespace curveview
