#include "program/comparisonview/contrast_panes.h"

#include "program/comparisonview/contrast_ids.h"

CContrastView::CContrastView(QWidget* parent) : platform::Window(parent)
{
  OnMessage(contrastview::WM_CONTRAST_REBUILD, [this](platform::WParam, platform::LParam) {
    ++m_rebuilds;
    return platform::LResult{0};
  });
  OnMessage(contrastview::WM_CONTRAST_COLOUR_CHANGED,
            [this](platform::WParam row, platform::LParam) {
              ++m_colourChanges;
              m_lastColourRow = static_cast<int>(row);
              return platform::LResult{0};
            });
  OnMessage(contrastview::WM_CONTRAST_CYCLE_EXPORT, [this](platform::WParam, platform::LParam) {
    ++m_cycleExports;
    return platform::LResult{0};
  });
}

CContrastListView::CContrastListView(QWidget* parent) : platform::Window(parent)
{
  OnMessage(contrastview::WM_CONTRAST_REBUILD, [this](platform::WParam, platform::LParam) {
    ++m_rebuilds;
    return platform::LResult{0};
  });
  OnMessage(contrastview::WM_CONTRAST_LANGUAGE, [this](platform::WParam, platform::LParam) {
    ++m_languageChanges;
    return platform::LResult{0};
  });
}
