/*
 * Notes the number of the last relayed message, asks for a repaint and paints the pane white.
 */
#include "program/shell/pane_views.h"

#include <QPainter>

CPaneView::CPaneView(CKetrinDoc* doc, QWidget* parent) : QWidget(parent), m_doc(doc)
{
  // paintEvent fills the whole widget, so Qt need not erase the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

long CPaneView::OnPaneMessage(unsigned message, uintptr_t, intptr_t)
{
  m_lastMessage = message;
  update();
  return 0;
}

void CPaneView::paintEvent(QPaintEvent*)
{
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
}
