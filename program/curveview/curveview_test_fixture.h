// A curve window for the tests of the plot panel: two Y rulers on the left, the panel and the X
// ruler below it on a host window that records what the panel sends to its parent, with a sine
// with spikes on Y1 and a step function on Y2, number formats on every ruler and the home ranges
// set by the ruler manager.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt/testing/widget_driver.h"
#include "program/curves/graph_format.h"
#include "program/curveview/curve_messages.h"
#include "program/curveview/graph_panel.h"
#include "program/curveview/ruler_ctrl_ex.h"
#include "toolkit/graph/graph_test_fixture.h"

namespace curveviewtest {

namespace ui = platform::uitest;
using NS_ZEQ::NS_ZEQ_GRAPH::CCurveBase;
using NS_ZEQ::NS_ZEQ_GRAPH::CCurveManager;
using NS_ZEQ::NS_ZEQ_GRAPH::stRealPoint;

constexpr COLORREF kRed = RGB(220, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 220);

// The panel with its protected handlers open to the tests.
class CTestPanel : public CGraphPanel {
public:
  using CGraphPanel::ApplyZoomRect;
  using CGraphPanel::m_bCtrlDown;
  using CGraphPanel::m_bShiftDown;
  using CGraphPanel::OnDragMove;
};

// A settle timer whose ticks the test gives.
class CFakeSettleTimer : public ISettleTimer {
public:
  void Start(int ms) override
  {
    running = true;
    interval = ms;
  }
  void Kill() override { running = false; }
  bool running = false;
  int interval = 0;
};

// The parent: records every message of the panel and of the rulers.
class CRecordingHost : public platform::Window {
public:
  CRecordingHost()
  {
    for (unsigned m : {WM_GRAPH_XRANGE, WM_GRAPH_Y1RANGE, WM_GRAPH_Y1RANGE + 1, WM_GRAPH_TIP,
                       WM_GRAPH_COPY, WM_GRAPH_POINT_PICKED, WM_CURVE_COMMAND}) {
      OnMessage(m, [this, m](platform::WParam w, platform::LParam l) {
        Got got{m, w, l, 0.0, {}};
        if (m == WM_GRAPH_TIP)
          got.text = reinterpret_cast<const wchar_t*>(w);
        if (m == WM_GRAPH_POINT_PICKED || m == WM_GRAPH_XRANGE)
          got.value = *reinterpret_cast<const double*>(w);
        received.push_back(got);
        return platform::LResult{0};
      });
    }
  }
  struct Got {
    unsigned message;
    platform::WParam w;
    platform::LParam l;
    double value;  // what wParam points to, where it is a double
    std::wstring text;
  };
  int Count(unsigned m) const
  {
    int n = 0;
    for (const Got& g : received)
      n += g.message == m ? 1 : 0;
    return n;
  }
  const Got* Last(unsigned m) const
  {
    for (auto it = received.rbegin(); it != received.rend(); ++it)
      if (it->message == m)
        return &*it;
    return nullptr;
  }
  std::vector<Got> received;
};

struct CurveWindow {
  static constexpr int kPoints = 20000;
  static constexpr platform::Rect kPanel{120, 10, 820, 410};

  struct App {
    App() { ui::EnsureApplication(); }
  } app;
  CRecordingHost host;
  CCurveManager curves;
  CRulerManagerEx rulers;
  CRulerCtrlExY y1, y2;
  CRulerCtrlExX x;
  CJqGraphFormatFloat xFormat, y1Format, y2Format;
  CFakeSettleTimer timer;  // the panel kills it when it goes: it must outlive the panel
  CTestPanel panel;
  CCurveBase* sine = nullptr;
  CCurveBase* steps = nullptr;

  CurveWindow()
  {
    ui::ShowWidget(host, 840, 480);
    y1.Create(&host, {0, 10, 60, 410}, NS_ZEQ::NS_ZEQ_GRAPH::kRulerLeft, kRulerIdY1);
    y2.Create(&host, {60, 10, 120, 410}, NS_ZEQ::NS_ZEQ_GRAPH::kRulerLeft, kRulerIdY1 + 1);
    x.Create(&host, {120, 410, 820, 470}, NS_ZEQ::NS_ZEQ_GRAPH::kRulerBottom, kRulerIdX);
    x.m_strTitle = L"Time(h)";
    x.SetFormatter(&xFormat);
    y1.SetFormatter(&y1Format);
    y2.SetFormatter(&y2Format);
    rulers.SetXRuler(&x);
    rulers.AddRuler(&y1);
    rulers.AddRuler(&y2);
    rulers.SetCurveManager(&curves);
    panel.Create(&host, &rulers, &curves, kPanel);
    panel.SetSettleTimer(&timer);
    for (NS_ZEQ::NS_ZEQ_GRAPH::CRulerCtrl* r : {static_cast<NS_ZEQ::NS_ZEQ_GRAPH::CRulerCtrl*>(&y1),
                                                static_cast<NS_ZEQ::NS_ZEQ_GRAPH::CRulerCtrl*>(&y2),
                                                static_cast<NS_ZEQ::NS_ZEQ_GRAPH::CRulerCtrl*>(&x)})
      r->SetNotifyWindow(&panel);
    sine = AddCurve(graphtest::SineWithSpikes(kPoints, 997), &y1, kRed);
    steps = AddCurve(graphtest::StepFunction(kPoints, 2500), &y2, kBlue);
    rulers.ApplyRanges(AxisRanges{});
    for (CCurveBase* c : curves.GetCurves())
      c->Build3ScreenPoints();
    ui::ProcessEvents(20);
    // The reload the first ranges asked for has ended: a test starts on a quiet panel (a view
    // recorded while a curve still builds its points is kept behind the history's position).
    ui::WaitUntil([this] { return !panel.IsReloading(); });
    host.received.clear();
  }

  // As the curve window does: the reload stops before the panel and the curves go.
  ~CurveWindow() { panel.StropThreadLoading3ScrnPoints(); }

  CCurveBase* AddCurve(std::vector<stRealPoint> points, NS_ZEQ::NS_ZEQ_GRAPH::CRulerCtrl* y,
                       COLORREF colour)
  {
    auto* curve = new CCurveBase(2);
    curve->SetColour(colour);
    curves.Add(curve, std::make_unique<graphtest::CVectorSource>(std::move(points)), &x, y);
    return curve;
  }

  AxisRanges Ranges() const { return rulers.CurrentRanges(); }

  // A drag with the left button from a to b, released at b.
  void Drag(platform::Point a, platform::Point b)
  {
    ui::MousePress(panel, a);
    ui::MouseMove(panel, b, Qt::LeftButton);
    ui::MouseRelease(panel, b);
  }
};

}  // namespace curveviewtest
