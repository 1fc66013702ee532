// CContrastPictureRenderer: the pictures of the comparison report
// (reports::IContrastPictureSource), drawn off-screen by a comparison curve window of their own:
// the window is made at the asked size over the comparison given with each picture, builds the
// group's curves as the user's window builds them (the files' colours, the group's axes and
// rulers), loads their points on its loading thread, fits its rulers and composes its picture as
// the clipboard's copy does (legend strip, rulers and plot). The user's comparison window is never
// resized, messaged or stopped.
//
// Stop: the flag is read while the points load; a set flag stops the window's loading and the
// picture is empty. Ownership: the services' objects are the caller's and outlive the renderer.
// Threads: the user-interface thread (the window is a widget), one picture at a time.
#pragma once

#include "program/comparisonview/contrast_wnd.h"
#include "program/reports/contrast_report.h"

class CContrastPictureRenderer : public reports::IContrastPictureSource {
public:
  explicit CContrastPictureRenderer(ContrastWndServices services = {},
                                    COLORREF profileSelected = 0x000000FF);

  bool DrawGroup(const CContrastParam& param, const CurveGroup& group, int width, int height,
                 const std::atomic<bool>& stop, reports::ChartPicture& picture) override;

private:
  ContrastWndServices m_services;
  COLORREF m_profileSelected;
};
