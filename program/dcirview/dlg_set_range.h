// The axis-range dialog of the DCIR-and-power window and the observer that opens it.
//   - CDlgSetRange: the modal dialog "坐标取值范围设置 " with a start and an end value; OK copies
//     the two texts (checked by the caller with dcir::CheckRange).
//   - CCObserver: watches the window's Y rulers; two left clicks on one ruler within 1,000 ms
//     store that ruler as the subject and post kMsgSetRange to the window with the ruler.
//
// Children (dialog) or members (observer) of their window; user-interface thread only.
#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <string>

#include "platform/qt/dialog.h"

class QLineEdit;

namespace NS_ZEQ {
namespace NS_ZEQ_GRAPH {
class CRulerCtrl;
}
}  // namespace NS_ZEQ

namespace dcirview {

// The message a double click on a Y ruler posts (LParam: the ruler).
inline constexpr unsigned kMsgSetRange = 0xA66;
// Two clicks within this time are a double click on a ruler.
inline constexpr qint64 kRulerDoubleClickMs = 1000;

class CDlgSetRange : public platform::Dialog {
public:
  CDlgSetRange(QWidget* parent, int language);

  std::wstring m_Start;  // set on OK
  std::wstring m_End;

  QLineEdit* StartEdit() const { return m_start; }
  QLineEdit* EndEdit() const { return m_end; }
  void OnOK() override;

private:
  QLineEdit* m_start = nullptr;
  QLineEdit* m_end = nullptr;
};

class CCObserver : public QObject {
public:
  // `window` gets the message; it owns the observer and outlives it.
  explicit CCObserver(platform::Window& window) : m_window(window) {}

  // Watches a ruler's clicks.
  void Observe(NS_ZEQ::NS_ZEQ_GRAPH::CRulerCtrl& ruler);
  // Posts kMsgSetRange with the subject ruler.
  void Notify();
  NS_ZEQ::NS_ZEQ_GRAPH::CRulerCtrl* SetSubject(NS_ZEQ::NS_ZEQ_GRAPH::CRulerCtrl* ruler)
  {
    return m_subject = ruler;
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  platform::Window& m_window;
  NS_ZEQ::NS_ZEQ_GRAPH::CRulerCtrl* m_subject = nullptr;
  QObject* m_lastClicked = nullptr;
  QElapsedTimer m_sinceClick;
};

}  // namespace dcirview
