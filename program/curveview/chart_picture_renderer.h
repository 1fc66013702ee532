// CChartPictureRenderer: the pictures of curve groups for the report writers
// (reports::IChartPictureSource), drawn off-screen as the test's curve window draws them.
//
// For each picture it makes curves of its own over the test's file (sources over a snapshot of
// the file, read through cursors of their own), loads every curve's points at full detail on the
// calling thread, fits the rulers to them, lays the window's parts out for the picture's size and
// paints titles, rulers and plot with the curve window's painter (graph_painter.h) into an image,
// returned as PNG. The user's curve window is never resized, messaged or stopped. The printed form
// (DrawPrintedGroup) differs from the window's in three ways that small pictures need: an axis
// title stands once (the window repeats a lone title in its side's empty box), every major tick
// of the X ruler is labelled (the window thins them; the ruler spaces its ticks so that labels
// fit), and rulers without curves and the gap beside a lone ruler give their room to the plot.
//
// The setup is taken on the thread that owns the test's cache (the user-interface thread), from
// the curve window (its cycle range, grid lines, panel colour, font, units and viewer settings)
// or, without a window, from the cache and statistics with the window's defaults.
//
// Stop: the flag is read before each curve and, while a curve's points are read, by a watcher
// that clears the sources' loading flags (which ends the read at its next record); a stopped
// picture is empty and the result false.
//
// Ownership: the setup holds shared references to the file's index and record region; nothing of
// the cache, the statistics or the window is kept. Threads: made on the user-interface thread,
// DrawGroup on one thread at a time (the report export thread).
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/qt/draw_context.h"
#include "program/curves/data_source.h"
#include "program/curves/graph_curve_builder.h"
#include "program/reports/chart_picture.h"
#include "program/settings/unit_scheme.h"
#include "toolkit/graph/ruler_manager.h"
#include "toolkit/graph/ui/plot_painter.h"

class CGraphWnd;

// What the pictures take of the test and of its curve window.
struct ChartPictureSetup {
  SourceFileSnapshot file;
  CurveValueSettings settings;
  CUnitScheme units;  // without a profile
  bool hasUnits = false;
  int language = 0;
  uint32_t firstCycle = 0;
  uint32_t lastCycle = 0;
  GraphScaleHints hints;
  NS_ZEQ::NS_ZEQ_GRAPH::stRulerSetting xGrid;
  NS_ZEQ::NS_ZEQ_GRAPH::stRulerSetting yGrid[4];
  NS_ZEQ::NS_ZEQ_GRAPH::PlotColours plot;
  platform::Font font;
};

// The setup of the window's test as the window shows it. User-interface thread.
ChartPictureSetup ChartPictureSetupOf(CGraphWnd& wnd);
// The setup of a test without a window: every cycle, the window's default grid, colours and
// font, the viewer's default settings with the unit scheme's units (null: none). The thread that
// owns the cache and the statistics.
ChartPictureSetup ChartPictureSetupOf(CDataCache* cache, CDataStatistics* statistics,
                                      const CUnitScheme* units, const platform::Font& font);

class CChartPictureRenderer : public reports::IChartPictureSource {
public:
  explicit CChartPictureRenderer(ChartPictureSetup setup);
  ~CChartPictureRenderer() override;

  bool DrawGroup(const CurveGroup& group, int width, int height, const std::atomic<bool>& stop,
                 reports::ChartPicture& picture) override;
  bool DrawPrintedGroup(const CurveGroup& group, int width, int height,
                        const std::atomic<bool>& stop, reports::ChartPicture& picture) override;
  // The same picture as a bitmap (null when stopped or of no size); `printed`: the printed form.
  platform::Bitmap DrawGroupBitmap(const CurveGroup& group, int width, int height,
                                   const std::atomic<bool>& stop, bool printed = false);

private:
  bool Draw(const CurveGroup& group, int width, int height, const std::atomic<bool>& stop,
            bool printed, reports::ChartPicture& picture);

  ChartPictureSetup m_setup;
};
