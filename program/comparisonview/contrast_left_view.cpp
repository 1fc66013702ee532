/*
 * Forms the left pane of the comparison window: it shows the file list, the mode buttons and a
 * status line, and carries user actions to m_files, which holds the rows and settings. Clicks and
 * menu choices arrive in OnCommand and the list's events in OnNotify; both change m_files, which
 * reports back through the host methods at the end, and these update the list control, the status
 * line and the other panes. Index builds run on background tasks and report their end by a posted
 * message, so m_files is touched only on the user-interface thread. CreateControls must have run
 * before a host method uses the list control.
 */
#include "program/comparisonview/contrast_left_view.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QRadioButton>
#include <algorithm>

#include "language/multi_lang.h"
#include "platform/base/codepage.h"
#include "platform/qt/file_dialog.h"
#include "platform/qt/message_box.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/splitter.h"
#include "program/comparisonview/contrast_ids.h"
#include "program/comparisonview/contrast_panes.h"

using platform::Rect;

namespace {

// The shared user-interface font of the comparison: Arial, 14 pixels.
const platform::Font kContrastFont{L"Arial", -14};

// The rectangle is in pixels of the pane. Its width is only a minimum, since PlaceButtons widens a
// button to fit its text; `radio` selects the widget class and how the button is placed.
struct ButtonPlan {
  unsigned id;
  Rect rect;
  const wchar_t* chinese;
  const wchar_t* english;
  bool radio;
};

// The radio buttons must come before the check box, because PlaceButtons goes through the table
// once and sets the check box right of the widest radio button seen so far.
constexpr ButtonPlan kButtons[] = {
    {contrastview::kIdCycleMode, {20, 50, 100, 65}, L"循环对比", L"Cycle Contrast", true},
    {contrastview::kIdStepMode, {20, 70, 100, 85}, L"工步对比", L"Step Contrast", true},
    {contrastview::kIdWholeMode, {20, 90, 100, 105}, L"整体对比", L"Record Contrast", true},
    {contrastview::kIdRelativeTime, {130, 50, 210, 65}, L"相对时间", L"Relative Time", false},
};

// The mode each radio button stands for.
uint8_t ModeOfButton(unsigned id)
{
  // An id other than the first two gives the whole mode, so callers pass only the three radio ids.
  return id == contrastview::kIdCycleMode  ? kContrastCycles
         : id == contrastview::kIdStepMode ? kContrastSteps
                                           : kContrastWhole;
}

// The pictures of the pane: the open picture (a folder) and the status line's (a sheet).
void DrawOpenPicture(platform::DrawContext& dc, const Rect& r)
{
  // The tab is drawn first, the body covers its lower part, and the frame goes on last so that the
  // fill does not hide it.
  dc.FillSolidRect({r.left, r.top + 3, r.left + 9, r.top + 6}, RGB(214, 160, 40));
  dc.FillSolidRect({r.left, r.top + 5, r.right, r.bottom}, RGB(247, 200, 70));
  dc.FrameRect({r.left, r.top + 5, r.right, r.bottom}, RGB(150, 105, 20));
}

void DrawStatusPicture(platform::DrawContext& dc, platform::Point at, int size)
{
  const Rect sheet{at.x + 2, at.y, at.x + size - 2, at.y + size};
  dc.FillSolidRect(sheet, RGB(255, 255, 255));
  dc.FrameRect(sheet, RGB(60, 90, 160));
  // One-pixel text lines, three pixels apart, that stop short of the lower edge: for a size of 16
  // they lie 4, 7, 10 and 13 pixels below the top.
  for (int y = sheet.top + 4; y < sheet.bottom - 2; y += 3)
    dc.FillSolidRect({sheet.left + 3, y, sheet.right - 3, y + 1}, RGB(60, 90, 160));
}

}  // namespace

CContrastLeftView::CContrastLeftView(QWidget* parent)
    : platform::Window(parent), m_font(kContrastFont)
{
  m_files.SetEnglish(English());
  CreateControls();
  OnMessage(contrastview::WM_CONTRAST_LANGUAGE, [this](platform::WParam, platform::LParam) {
    OnDataChanged();
    return platform::LResult{0};
  });
  // The worker posts this message, so the handler runs on the user-interface thread, where m_files
  // and m_builds may be changed.
  OnMessage(contrastview::WM_CONTRAST_BUILD_ENDED,
            [this](platform::WParam id, platform::LParam built) {
              OnBuildEnded(static_cast<uint64_t>(id), built != 0);
              return platform::LResult{0};
            });
}

CContrastLeftView::~CContrastLeftView() = default;

bool CContrastLeftView::English() const
{
  // Any language other than English is shown with the Chinese texts.
  return MultiLang::MultiLangMng::Instance().GetCurLangType() == MultiLang::kLangEn;
}

void CContrastLeftView::CreateControls()
{
  for (const ButtonPlan& plan : kButtons) {
    // The casts give both branches of the conditional one type. The pane is the Qt parent and
    // deletes the buttons.
    QAbstractButton* button = plan.radio ? static_cast<QAbstractButton*>(new QRadioButton(this))
                                         : static_cast<QAbstractButton*>(new QCheckBox(this));
    button->setText(Q(plan.chinese));
    button->setFont(platform::ToQFont(m_font));
    button->setGeometry(plan.rect.left, plan.rect.top, plan.rect.Width(), plan.rect.Height());
    // From here on a click arrives in OnCommand with this id.
    platform::BindCommand(button, this, plan.id);
    m_buttons[plan.id] = button;
  }
  const CContrastParam& param = m_files.Param();
  for (unsigned id :
       {contrastview::kIdCycleMode, contrastview::kIdStepMode, contrastview::kIdWholeMode}) {
    if (ModeOfButton(id) == param.mode)
      m_buttons[id]->setChecked(true);
  }
  // The setting is stored as absolute time, so the box shows its opposite.
  m_buttons[contrastview::kIdRelativeTime]->setChecked(param.absoluteTime == 0);
  m_list = new CContrastCheckBoxListCtrl(&m_files, this);
  m_list->Create(ListRect(), this, contrastview::kIdFileList, m_font);
  const struct {
    platform::PopupMenu* menu;
    const wchar_t* texts[4];
  } menus[] = {{&m_menuCh, {L"全部加载", L"全选", L"反选", L"删除所有"}},
               {&m_menuEn, {L"Loading All", L"Check All", L"Uncheck All", L"Delete All"}}};
  for (const auto& m : menus) {
    for (unsigned k = 0; k < 4; ++k)
      m.menu->AppendItem(contrastview::kCmdLoadAll + k, m.texts[k]);
  }
  // Comes last because it sets the text of each button in the table and therefore needs m_buttons
  // filled.
  UpdateStatusText();
}

QAbstractButton* CContrastLeftView::Button(unsigned id) const
{
  // Looks the id up with find, because operator[] would add a null entry for an unknown id.
  auto it = m_buttons.find(id);
  return it == m_buttons.end() ? nullptr : it->second;
}

Rect CContrastLeftView::ListRect() const
{
  // In a pane too small for the list, the right and bottom edges stop at the left and top ones, so
  // the size becomes zero and not negative.
  const Rect client = GetClientRect();
  return {kListLeft, kListTop, std::max(kListLeft, client.right - kListMargin),
          std::max(kListTop, client.bottom - kListMargin)};
}

// ------------------------------------------------------------------------------ painting, input

void CContrastLeftView::OnPaint(platform::DrawContext& dc)
{
  DrawOpenPicture(dc, kOpenPictureRect);
  DrawStatusPicture(dc, kStatusPicture, kStatusPictureSize);
  dc.SetFont(m_font);
  dc.SetBkMode(platform::BkMode::kTransparent);
  dc.SetTextColor(RGB(0, 0, 0));
  const Rect status{kStatusLeft, kStatusTop, GetClientRect().right, kStatusBottom};
  dc.DrawText(m_status, status, platform::kTextLeft | platform::kTextTop);
}

int CContrastLeftView::StatusLineWidth() const
{
  // Measures the line with two-digit counts in both languages, so the width does not depend on the
  // current counts or language. Longer counts can exceed it.
  constexpr int kSampleCount = 99;
  constexpr int kRightMargin = 8;
  const QFontMetrics metrics(platform::ToQFont(m_font));
  int widest = 0;
  for (const bool english : {false, true}) {
    const std::wstring text = contrast_text::StatusText(kSampleCount, kSampleCount, kSampleCount,
                                                        kSampleCount, english);
    widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdWString(text)));
  }
  return kStatusLeft + widest + kRightMargin;
}

void CContrastLeftView::OnSize(int, int)
{
  // A resize can arrive before CreateControls has made the list.
  if (m_list)
    m_list->MoveWindow(ListRect());
}

void CContrastLeftView::OnLButtonDown(unsigned, platform::Point p)
{
  // The open picture is painted, not a widget, so its click is recognised by position.
  if (kOpenPictureRect.Contains(p))
    OnOpenFiles();
}

void CContrastLeftView::OnRButtonDown(unsigned, platform::Point p)
{
  (English() ? m_menuEn : m_menuCh).Track(this, ClientToScreen(p));
}

void CContrastLeftView::OnOpenFiles()
{
  // It starts in the folder of the list's last file (the open dialogs' own memory when the list
  // is empty), not in the working folder.
  std::wstring start;
  if (m_files.RowCount() > 0 && m_files.Row(m_files.RowCount() - 1).item) {
    const std::wstring& last = m_files.Row(m_files.RowCount() - 1).item->path;
    // Keeps the trailing slash: "/data/a.qdr" gives "/data/". Without a slash, npos + 1 wraps to 0
    // and the start folder stays empty.
    start = last.substr(0, last.find_last_of(L'/') + 1);
  }
  const std::vector<std::wstring> paths = platform::GetOpenFileNames(
      this, English() ? L"Open" : L"打开", L"KETRIN Files(*.qdr)|*.qdr||", start);
  for (const std::wstring& path : paths)
    m_files.AddFile(path);
}

bool CContrastLeftView::OnCommand(unsigned id)
{
  switch (id) {
    case contrastview::kCmdLoadAll: m_files.LoadAll(); return true;
    case contrastview::kCmdCheckAll: m_files.CheckAll(); return true;
    case contrastview::kCmdUncheckAll: m_files.UncheckAll(); return true;
    case contrastview::kCmdDeleteAll: m_files.DeleteAll(); return true;
    case contrastview::kIdCycleMode:
    case contrastview::kIdStepMode:
    case contrastview::kIdWholeMode: m_files.SetMode(ModeOfButton(id)); return true;
    case contrastview::kIdRelativeTime:
      // Qt toggles a check box before it reports the click, so this reads the new state.
      m_files.SetRelativeTime(m_buttons[id]->isChecked());
      return true;
    default: return false;
  }
}

platform::LResult CContrastLeftView::OnNotify(const platform::NotifyHeader& header)
{
  if (header.id != contrastview::kIdFileList)
    return 0;
  // The cast holds only for the file list's notifications, which begin with the header; that is
  // why other senders are turned away first.
  const auto& note = reinterpret_cast<const NS_ZEQ_WND::NS_ZEQ_WND_LIST::ListNotify&>(header);
  switch (note.hdr.code) {
    case NS_ZEQ_WND::NS_ZEQ_WND_LIST::kLbnCheckChanged:
      // The control has already changed its check; the new state is copied from it to m_files.
      m_files.SetCheck(note.item, m_list->GetCheck(note.item));
      break;
    case contrastview::kNotifyColourChanged:
      // A colour change goes to the curves alone with its row, and nothing is rebuilt.
      if (CContrastView* curves = CurveView())
        curves->SendMessage(contrastview::WM_CONTRAST_COLOUR_CHANGED,
                            static_cast<platform::WParam>(note.item), 0);
      break;
    case contrastview::kNotifyOptionChanged: NotifyPanes(); break;
    default: break;
  }
  return 0;
}

void CContrastLeftView::OnDataChanged()
{
  // Set before the status text is made, so that m_files and the pane use the same language.
  m_files.SetEnglish(English());
  UpdateStatusText();
  if (CContrastListView* table = Table())
    table->SendMessage(contrastview::WM_CONTRAST_LANGUAGE, 0, 0);
}

void CContrastLeftView::UpdateStatusText()
{
  const bool english = English();
  m_status = m_files.StatusText(english);
  for (const ButtonPlan& plan : kButtons)
    m_buttons[plan.id]->setText(Q(english ? plan.english : plan.chinese));
  // The widths depend on the texts just set, so the buttons are placed after them.
  PlaceButtons();
  InvalidateRect({kStatusLeft, kStatusTop, GetClientRect().right, kStatusBottom});
}

void CContrastLeftView::PlaceButtons()
{
  // Each button at least as wide as its text; the check box right of the widest radio button.
  constexpr int kButtonGap = 10;
  int radiosRight = 0;
  for (const ButtonPlan& plan : kButtons) {
    QAbstractButton* button = m_buttons[plan.id];
    // For example, a radio button at 20 that needs 120 pixels ends at 140 and moves the check box
    // from its planned 130 to 150. If the widest ends at 100, the check box stays at 130.
    const int width = std::max(plan.rect.Width(), button->sizeHint().width());
    int left = plan.rect.left;
    if (plan.radio)
      radiosRight = std::max(radiosRight, left + width);
    else
      left = std::max(left, radiosRight + kButtonGap);
    button->setGeometry(left, plan.rect.top, width, plan.rect.Height());
  }
}

// -------------------------------------------------------------------------------------- panes

platform::Splitter* CContrastLeftView::RightPanes() const
{
  // Expects the pane to sit directly in the outer splitter, whose pane 1 is the inner splitter
  // with the curves (pane 0) and the table (pane 1). The result is null when that layout is not
  // there, so callers test it.
  auto* outer = qobject_cast<platform::Splitter*>(parentWidget());
  return outer ? qobject_cast<platform::Splitter*>(outer->GetPane(1)) : nullptr;
}

CContrastListView* CContrastLeftView::Table() const
{
  platform::Splitter* right = RightPanes();
  return right ? dynamic_cast<CContrastListView*>(right->GetPane(1)) : nullptr;
}

CContrastView* CContrastLeftView::CurveView() const
{
  platform::Splitter* right = RightPanes();
  return right ? dynamic_cast<CContrastView*>(right->GetPane(0)) : nullptr;
}

// --------------------------------------------------------------------------- IContrastListHost

void CContrastLeftView::RowInserted(int row)
{
  // The list control and m_files share row numbers, so each insertion and removal has to be passed
  // on for later indexes to agree.
  m_list->ShowAddedRow(row);
}

void CContrastLeftView::RowRemoved(int row)
{
  m_list->RemoveRow(row);
}

void CContrastLeftView::RowChanged(int row)
{
  m_list->ShowRow(row);
}

void CContrastLeftView::StatusChanged()
{
  UpdateStatusText();
}

void CContrastLeftView::NotifyPanes()
{
  if (CContrastListView* table = Table())
    table->SendMessage(contrastview::WM_CONTRAST_REBUILD, 0, 0);
  if (CContrastView* curves = CurveView())
    curves->SendMessage(contrastview::WM_CONTRAST_REBUILD, 0, 0);
}

void CContrastLeftView::ShowMessage(const std::wstring& text, const std::wstring& caption)
{
  platform::MessageBox(this, platform::ShownText(text),
                       caption.empty() ? contrastview::kProgramCaption : caption, platform::kMbOk);
}

void CContrastLeftView::StartIndexBuild(IndexBuild build)
{
  auto task = std::make_unique<platform::BackgroundTask>(this);
  // The id and the name are taken before the work is moved out of the build.
  const uint64_t id = build.id;
  const std::wstring name = contrast_text::DisplayName(build.path);
  // The build cannot stop half-way: it reports its end itself, also when the status bar's
  // Cancel let go of the task meanwhile.
  auto work = [gate = m_buildGate, run = std::move(build.work), id,
               pane = Ref()](platform::TaskControl&) {
    // An optional hook that runs on the worker before the build and can hold it back.
    if (gate)
      gate();
    const bool built = run();
    // Runs on the worker, so it only posts, through a reference to the pane and not through
    // `this`.
    pane.PostMessage(contrastview::WM_CONTRAST_BUILD_ENDED, static_cast<platform::WParam>(id),
                     built ? 1 : 0);
  };
  // The end callback is empty because the posted message reports the end, with the build's result.
  task->Start(Q(platform::ShownText(name)), std::move(work), [] {});
  // The map owns the task until OnBuildEnded erases it. The end message is handled in the event
  // loop, after this entry has been made.
  m_builds[id] = std::move(task);
}

void CContrastLeftView::OnBuildEnded(uint64_t id, bool built)
{
  m_builds.erase(id);  // its worker has ended or is about to
  m_files.FinishLoad(id, built);
}
