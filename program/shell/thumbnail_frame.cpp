/*
 * Fills the widget with one CThumbnailView, without margins, and hands add, remove and activate
 * notices straight to it. It keeps no tile state itself, so repeated or unmatched notices are
 * settled by the view.
 */
#include "program/shell/thumbnail_frame.h"

#include <QVBoxLayout>

CThumbnailFrame::CThumbnailFrame(CThumbnailView::FrameList frames, QWidget* parent)
    : QWidget(parent)
{
  m_view = new CThumbnailView(std::move(frames), this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_view);
}

std::wstring CThumbnailFrame::TitleFor(int language)
{
  return language == 0 ? L"缩略图" : L"Thumbnail";
}

void CThumbnailFrame::OnThumbAdd(CChildFrame* frame)
{
  m_view->OnAddDocument(frame);
}

void CThumbnailFrame::OnThumbRemove(const CChildFrame* frame)
{
  m_view->OnRemoveDocument(frame);
}

void CThumbnailFrame::OnActivate()
{
  m_view->OnRebuild();
}
