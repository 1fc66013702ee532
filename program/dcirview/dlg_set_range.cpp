/*
 * Opens the way to a new axis range: the observer turns two left presses on one ruler into a
 * message to its window, and the dialog collects the start and end as text. The texts are copied
 * unchecked and only on OK, so the members stay empty after a cancel.
 */
#include "program/dcirview/dlg_set_range.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "program/dcirview/dcr_choice_boxes.h"
#include "program/dialogs/dialog_parts.h"
#include "toolkit/graph/ui/ruler_ctrl.h"

namespace dcirview {

using NS_ZEQ::NS_ZEQ_GRAPH::CRulerCtrl;

CDlgSetRange::CDlgSetRange(QWidget* parent, int language) : platform::Dialog(parent)
{
  setWindowTitle(Q(Tr(language, L"坐标取值范围设置 ", L"Coordinate Range Setting")));
  auto* top = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  m_start = new QLineEdit(this);
  m_end = new QLineEdit(this);
  grid->addWidget(new QLabel(Q(Tr(language, L"起始值：", L"Start Value:")), this), 0, 0);
  grid->addWidget(m_start, 0, 1);
  grid->addWidget(new QLabel(Q(Tr(language, L"结束值：", L"End Value:")), this), 1, 0);
  grid->addWidget(m_end, 1, 1);
  top->addLayout(grid);
  top->addLayout(MakeOkCancelRow(this, Q(Tr(language, L"确定", L"OK")),
                                 Q(Tr(language, L"取消", L"Cancle"))));
}

void CDlgSetRange::OnOK()
{
  m_Start = m_start->text().toStdWString();
  m_End = m_end->text().toStdWString();
  EndDialog(platform::kIdOk);
}

void CCObserver::Observe(CRulerCtrl& ruler)
{
  ruler.installEventFilter(this);
}

void CCObserver::Notify()
{
  // Posted rather than sent, so the window reacts after the mouse event has been dealt with and
  // not from inside the filter.
  m_window.PostMessage(kMsgSetRange, 0, reinterpret_cast<platform::LParam>(m_subject));
}

bool CCObserver::eventFilter(QObject* watched, QEvent* event)
{
  if (event->type() != QEvent::MouseButtonPress ||
      static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
    return false;
  const bool twice = watched == m_lastClicked && m_sinceClick.isValid() &&
                     m_sinceClick.elapsed() <= kRulerDoubleClickMs;
  // Forgetting the ruler after a pair stops a third press from pairing with the second: presses at
  // 0, 600 and 1,200 ms notify once, at 600.
  m_lastClicked = twice ? nullptr : watched;
  m_sinceClick.restart();
  if (twice) {
    SetSubject(static_cast<CRulerCtrl*>(watched));
    Notify();
  }
  return false;
}

}  // namespace dcirview
