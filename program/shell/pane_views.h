// The panes of a test window that are not built yet, by the class names the child frame creates
// them with: the curve view (left) and the cycle-range bar (below); the record grid (right) is
// gridview::CGridView. Until their libraries provide them, each is an empty view that paints its
// background and keeps the document it shows; the child frame relays its messages to them.
#pragma once

#include <QWidget>

class CKetrinDoc;

class CPaneView : public QWidget {
public:
  CPaneView(CKetrinDoc* doc, QWidget* parent);
  CKetrinDoc* GetDocument() const { return m_doc; }
  // A relayed private message (search, jump, reset, data changed); the empty view repaints.
  virtual long OnPaneMessage(unsigned message, uintptr_t wParam, intptr_t lParam);
  unsigned LastMessage() const { return m_lastMessage; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  CKetrinDoc* m_doc;  // not owned; outlives the view
  unsigned m_lastMessage = 0;
};

class CJqGraphView : public CPaneView {
public:
  using CPaneView::CPaneView;
};

class CScopeView : public CPaneView {
public:
  using CPaneView::CPaneView;
};
