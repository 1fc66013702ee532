/*
 * Edits four axis colours in a copy held by the dialog and writes them to the file's item only on
 * OK. The swatches hold no colour themselves: each paints from the dialog's array by its axis
 * index and reports left clicks back to the dialog. A click runs the picker, changes one array
 * entry and repaints the children.
 */
#include "program/comparisonview/contrast_dlg_color.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "language/multi_lang.h"
#include "platform/qt/qt_text.h"
#include "program/curveview/graph_set_dlg.h"

using contrastview::DlgControl;

namespace {

constexpr contrastview::DlgItem kColourDlgItems[] = {
    {platform::kIdOk, DlgControl::kDefaultButton, L"OK", 188, 99, 50, 14},
    {platform::kIdCancel, DlgControl::kButton, L"Cancel", 245, 99, 50, 14},
    {1285, DlgControl::kLabel, L"Y1轴颜色:", 27, 25, 36, 8},
    {1287, DlgControl::kLabel, L"Y2轴颜色:", 27, 45, 36, 8},
    {1291, DlgControl::kLabel, L"Y3轴颜色:", 27, 65, 36, 8},
    {1296, DlgControl::kLabel, L"Y4轴颜色:", 27, 86, 36, 8},
};
// The swatches' places (dialog units), Y1 to Y4.
constexpr int kSwatchX = 77;
constexpr int kSwatchY[ContrastFileItem::kAxes] = {20, 40, 61, 82};
constexpr int kSwatchWidth = 20;
constexpr int kSwatchHeight = 16;
constexpr const wchar_t* kEnglishLabels[ContrastFileItem::kAxes] = {L"Y1 Color", L"Y2 Color",
                                                                    L"Y3 Color", L"Y4 Color"};

// The value holds red in its lowest byte, then green, then blue: 0x0000FF becomes QColor(255, 0,
// 0).
QColor ToQColor(uint32_t c)
{
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                static_cast<int>((c >> 16) & 0xFF));
}

// A swatch: a static that fills itself with its axis' colour and tells the dialog of clicks.
class ColourSwatch : public QWidget {
public:
  ColourSwatch(CContrastDlgColor* dialog, int axis)
      : QWidget(dialog), m_dialog(dialog), m_axis(axis)
  {
  }

protected:
  void paintEvent(QPaintEvent*) override
  {
    QPainter p(this);
    p.fillRect(rect(), ToQColor(m_dialog->Colours()[static_cast<size_t>(m_axis)]));
  }
  void mousePressEvent(QMouseEvent* e) override
  {
    if (e->button() == Qt::LeftButton)
      m_dialog->OnSwatchClicked(m_axis);
  }

private:
  CContrastDlgColor* m_dialog;
  int m_axis;
};

}  // namespace

CContrastDlgColor::CContrastDlgColor(QWidget* parent)
    : CContrastDlgBase(parent, L"颜色设置", 302, 120)
{
  AddControls(kColourDlgItems);
  for (int axis = 0; axis < ContrastFileItem::kAxes; ++axis) {
    // Swatches are made outside AddControls, so Control() does not find them; the object name
    // carries the id instead.
    auto* swatch = new ColourSwatch(this, axis);
    const platform::Rect r =
        contrastview::DluToPixels(kSwatchX, kSwatchY[axis], kSwatchWidth, kSwatchHeight);
    swatch->setGeometry(r.left, r.top, r.Width(), r.Height());
    swatch->setObjectName(QString::number(kSwatchIds[axis]));
  }
}

void CContrastDlgColor::SetFileRecord(ContrastFileItem* item)
{
  m_item = item;
  // With a null item the colours stay as they were, and OnOK then writes nothing.
  if (item)
    m_colours = item->colours;
}

void CContrastDlgColor::OnInitDialog()
{
  const bool english = MultiLang::MultiLangMng::Instance().GetCurLangType() == MultiLang::kLangEn;
  // The table's labels are Chinese and its buttons English, so each language replaces only the
  // half that does not fit.
  if (english) {
    // The cast to QLabel relies on these ids being kLabel entries in the table above.
    for (int axis = 0; axis < ContrastFileItem::kAxes; ++axis)
      if (QWidget* label = Control(kLabelIds[axis]))
        static_cast<QLabel*>(label)->setText(Q(kEnglishLabels[axis]));
    return;
  }
  ButtonOf(platform::kIdOk)->setText(Q(L"确定"));
  ButtonOf(platform::kIdCancel)->setText(Q(L"取消"));
}

void CContrastDlgColor::OnSwatchClicked(int axis)
{
  uint32_t chosen = 0;  // the picker opens on black
  // A cancelled picker leaves the axis' colour alone.
  if (!ChooseCurveColor(this, chosen))
    return;
  m_colours[static_cast<size_t>(axis)] = chosen;
  update();
  // The swatches read the changed array only when they paint, so they have to be asked to repaint.
  for (QWidget* child : findChildren<QWidget*>())
    child->update();
}

void CContrastDlgColor::OnOK()
{
  if (m_item)
    m_item->colours = m_colours;
  EndDialog(platform::kIdOk);
}
