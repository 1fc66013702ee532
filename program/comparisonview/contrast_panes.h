// The right-hand panes of the comparison window: CContrastView (the curves, above) and
// CContrastListView (the table, below). Until the curves and the table are drawn they are empty
// panes that take the rebuild (9126) and colour (9127) messages of the left pane and count them;
// the table passes the language message (10001) on to nothing yet.
// User-interface thread only; the frame's splitter owns them.
#pragma once

#include "platform/qt/window.h"

class CContrastView : public platform::Window {
public:
  explicit CContrastView(QWidget* parent = nullptr);

  int Rebuilds() const { return m_rebuilds; }
  int ColourChanges() const { return m_colourChanges; }
  int LastColourRow() const { return m_lastColourRow; }
  int CycleExports() const { return m_cycleExports; }

private:
  int m_rebuilds = 0;
  int m_colourChanges = 0;
  int m_lastColourRow = -1;
  int m_cycleExports = 0;
};

class CContrastListView : public platform::Window {
public:
  explicit CContrastListView(QWidget* parent = nullptr);

  int Rebuilds() const { return m_rebuilds; }
  int LanguageChanges() const { return m_languageChanges; }

private:
  int m_rebuilds = 0;
  int m_languageChanges = 0;
};
