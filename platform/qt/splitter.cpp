/*
 * Lays panes out along one axis from remembered ideal sizes instead of Qt's own stretching. A
 * resize runs through OnSize to RecalcLayout, which reads panes_ and hands the result to setSizes;
 * a dragged bar goes the other way, through RememberSizes into panes_. SetPaneInfo just stores its
 * values, so RecalcLayout must follow for them to show.
 */
#include "platform/qt/splitter.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

namespace platform {

// A bar that the splitter paints through OnDrawSplitter.
class SplitterBar : public QSplitterHandle {
public:
  SplitterBar(Qt::Orientation orientation, Splitter* owner)
      : QSplitterHandle(orientation, owner), owner_(owner)
  {
  }

protected:
  void paintEvent(QPaintEvent*) override
  {
    QPainter painter(this);
    DrawContext dc(painter);
    owner_->OnDrawSplitter(dc, {0, 0, width(), height()});
  }

private:
  Splitter* owner_;
};

Splitter::Splitter(Qt::Orientation orientation, QWidget* parent) : QSplitter(orientation, parent)
{
  setChildrenCollapsible(false);
  setOpaqueResize(true);
  // setSizes emits no splitterMoved, so a computed layout does not overwrite the ideal sizes.
  connect(this, &QSplitter::splitterMoved, this, [this] { RememberSizes(); });
}

void Splitter::AddPane(QWidget* pane)
{
  addWidget(pane);
  panes_.resize(static_cast<size_t>(count()));
}

void Splitter::SetPaneInfo(int index, int ideal, int minimum)
{
  if (index < 0 || index >= count())
    return;
  panes_.resize(static_cast<size_t>(count()));
  panes_[static_cast<size_t>(index)] = {ideal, minimum};
}

void Splitter::GetPaneInfo(int index, int& current, int& minimum) const
{
  current = 0;
  minimum = 0;
  if (index < 0 || index >= count())
    return;
  current = sizes().value(index);
  // panes_ can be shorter than count() when a widget was added without AddPane.
  if (static_cast<size_t>(index) < panes_.size())
    minimum = panes_[static_cast<size_t>(index)].minimum;
}

void Splitter::RecalcLayout()
{
  const int n = count();
  if (n == 0)
    return;
  panes_.resize(static_cast<size_t>(n));
  const int total = orientation() == Qt::Horizontal ? width() : height();
  int left = std::max(0, total - handleWidth() * (n - 1));
  const QList<int> current = sizes();
  QList<int> newSizes;
  // A width of 300 with two bars of 5 leaves 290: ideals of 100 and 250 give 100 and 190, and the
  // last pane 0. An ideal of 30 under a minimum of 50 gives 0.
  for (int i = 0; i + 1 < n; ++i) {
    const PaneInfo& p = panes_[static_cast<size_t>(i)];
    const int ideal = p.ideal < 0 ? current.value(i) : p.ideal;
    const int size = ideal < p.minimum ? 0 : std::min(ideal, left);
    newSizes << size;
    left -= size;
  }
  newSizes << left;
  setSizes(newSizes);
}

void Splitter::RememberSizes()
{
  const QList<int> current = sizes();
  panes_.resize(static_cast<size_t>(count()));
  for (int i = 0; i < current.size(); ++i)
    panes_[static_cast<size_t>(i)].ideal = current[i];
}

void Splitter::OnDrawSplitter(DrawContext& dc, const Rect& rect)
{
  dc.FillSolidRect(rect, kColorButtonFace);
}

void Splitter::OnSize(int, int)
{
  RecalcLayout();
}

QSplitterHandle* Splitter::createHandle()
{
  return new SplitterBar(orientation(), this);
}

void Splitter::resizeEvent(QResizeEvent* e)
{
  // The base class spreads the new size its own way; OnSize must come after it to win.
  QSplitter::resizeEvent(e);
  OnSize(e->size().width(), e->size().height());
}

}  // namespace platform
