// The DCIR windows' test fixture: the small pulse test file opened as a document, a record grid
// over it that creates the DCIR and DCIR-P windows (their parameter dialogs answered by the
// test), and a responder that answers every message box with OK. Tests only.
#pragma once

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <fstream>
#include <memory>

#include "platform/base/codepage.h"
#include "platform/base/file_io.h"
#include "platform/base/fs.h"
#include "platform/qt/clipboard.h"
#include "platform/qt/menu.h"
#include "platform/qt/modal.h"
#include "platform/qt/testing/widget_driver.h"
#include "program/data/data_cache.h"
#include "program/data/data_chl_info.h"
#include "program/data/data_statistics.h"
#include "program/data/value_formatters.h"
#include "program/dcir/dcir_settings.h"
#include "program/dcirview/dcr_choice_boxes.h"
#include "program/dcirview/dcr_multi_choice_box.h"
#include "program/dcirview/dcr_plot.h"
#include "program/dcirview/dlg_dcr3.h"
#include "program/dcirview/dlg_dcr_ppulse.h"
#include "program/dcirview/dlg_dcr_pstep.h"
#include "program/dcirview/dlg_dcr_pulse.h"
#include "program/dcirview/dlg_dcr_step.h"
#include "program/dcirview/dlg_dcrp.h"
#include "program/dcirview/dlg_set_range.h"
#include "program/grid/grid_view_ids.h"
#include "program/gridview/grid_view.h"
#include "program/gridview/grid_view_hooks.h"
#include "program/settings/ketrin_parameter.h"
#include "program/settings/unit_scheme.h"
#include "tests/support/pulse_test_writer.h"
#include "tests/support/soon.h"
#include "tests/support/temp_dir.h"
#include "toolkit/wnd/list_ctrl_ex_style.h"
#include "toolkit/xml_profile.h"

namespace dcirview {
namespace dcirwindowtest {

namespace ui = platform::uitest;
using NS_ZEQ_LIST::FoldPath;

// Answers every message box with OK and keeps what it was asked.
class Answers {
public:
  Answers()
  {
    m_previous = platform::SetModalResponder([this](const platform::ModalRequest& r) {
      asked.push_back(r.text);
      return platform::ModalAnswer{platform::kIdOk, {}};
    });
  }
  ~Answers() { platform::SetModalResponder(m_previous); }
  std::vector<std::wstring> asked;

private:
  platform::ModalResponder m_previous;
};

// The power curve's colour of a fresh profile (the resistance curve's is black).
constexpr COLORREF kPowerDefault = dcir::kDefaultPowerColor;

class DcirWindow : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ui::EnsureApplication(); }

  void SetUp() override
  {
    gridview::SharedGridState() = gridview::GridSharedState{};
    const std::string path = m_dir.Path() + "pulse.qdr";
    ASSERT_TRUE(WriteFile(path));
    ASSERT_TRUE(m_cache.Open(platform::Utf8ToWide(path)));
    m_stats = std::make_unique<CDataStatistics>(&m_cache);
    ASSERT_EQ(m_stats->Create(), 1);
    m_info = std::make_unique<CDataChlInfo>(&m_cache);
    m_info->Initialize();
    ASSERT_TRUE(m_profile.Load(platform::Utf8ToWide(m_dir.Path() + "param.xml")));
    m_units.Load();
    m_param = std::make_unique<CKetrinParameter>(&m_profile, &m_units, m_dir.Path() + "cfg.xml");
    m_param->m_nVersion = 1;
    gridview::DialogEntries().dcir = [this](gridview::CGridView& grid) {
      auto made = CDlgDcr3::CreateHidden(grid);
      auto* dialog = static_cast<CDlgDcr3*>(made.get());
      dialog->SetModalRunner([](platform::Dialog& d) {
        d.ShowModeless();
        if (auto* pulse = dynamic_cast<CDlgDcrPulse*>(&d))
          pulse->OnOK();
        else if (auto* step = dynamic_cast<CDlgDcrStep*>(&d))
          step->OnOK();
        return d.GetResult();
      });
      m_dialog = dialog;
      return made;
    };
    gridview::DialogEntries().refreshDcir = [](QWidget& d, gridview::CGridView&) {
      static_cast<CDlgDcr3&>(d).CalcDcir();
    };
    gridview::DialogEntries().dcirP = [this](gridview::CGridView& grid) {
      auto made = CDlgDcrp::CreateHidden(grid);
      m_dialogP = static_cast<CDlgDcrp*>(made.get());
      m_dialogP->SetModalRunner([this](platform::Dialog& d) {
        d.ShowModeless();
        if (auto* pulse = dynamic_cast<CDlgDcrPPulse*>(&d)) {
          if (m_beforeOk)
            m_beforeOk(*pulse);
          pulse->OnOK();
        } else if (auto* step = dynamic_cast<CDlgDcrPstep*>(&d)) {
          if (m_beforeStep)
            m_beforeStep(*step);
          step->OnOK();
        } else if (auto* range = dynamic_cast<CDlgSetRange*>(&d)) {
          range->StartEdit()->setText(QString::fromStdWString(m_range.first));
          range->EndEdit()->setText(QString::fromStdWString(m_range.second));
          range->OnOK();
        }
        return d.GetResult();
      });
      return made;
    };
    gridview::DialogEntries().refreshDcirP = [](QWidget& d, gridview::CGridView&) {
      static_cast<CDlgDcrp&>(d).RefreshCurve();
    };
    gridview::GridDocument doc;
    doc.cache = &m_cache;
    doc.statistics = m_stats.get();
    doc.channelInfo = m_info.get();
    doc.param = m_param.get();
    doc.profile = &m_profile;
    doc.units = &m_units;
    m_grid = std::make_unique<gridview::CGridView>(doc);
    ui::ShowWidget(*m_grid, 900, 500);
    ui::ProcessEvents();
    ASSERT_NE(m_dialog, nullptr);
  }
  // The test file's shape (the small pulse file here).
  virtual testsupport::PulseShape Shape() const { return {}; }
  // Writes the test file (the pulse file of Shape() here).
  virtual bool WriteFile(const std::string& path) const
  {
    return testsupport::WritePulseFile(path, Shape());
  }

  void TearDown() override
  {
    m_grid.reset();
    gridview::DialogEntries() = gridview::GridDialogEntries{};
  }

  // The pulse DCIR of the fixture's pairs shown, side 2 taking the last record of its section so
  // that the six sides are six records.
  void ShowPulseRows()
  {
    ASSERT_TRUE(m_profile.WriteInt(L"KetrinParameter\\DCR\\SecondKind", L"kind", 3));
    m_grid->SendMessage(gridview::Id(gridview::GridMessage::kDcir));
    m_dialog->OnPulseDcir();
    ui::ProcessEvents(20);
  }

  // Lets the window's thread run until the dialog's step pass has ended (its rows then shown).
  static bool PassEnds(const CDlgDcr3& dialog)
  {
    return testsupport::Soon([&dialog] {
      ui::ProcessEvents();
      return !dialog.Working();
    });
  }

  std::wstring Cell(int row, int column) const
  {
    return m_dialog->List()->GetItemText(row, column);
  }
  std::wstring Time(int record) const
  {
    std::wstring out;
    FormatTimeByType(out, m_units.m_nTimeType,
                     uint64_t(record) * testsupport::kPulseRecordSpacingUs, 130);
    return out;
  }

  testsupport::TempDir m_dir{"dcir_window"};
  CDataCache m_cache;
  std::unique_ptr<CDataStatistics> m_stats;
  std::unique_ptr<CDataChlInfo> m_info;
  NS_ZEQ::CXmlProfile m_profile;
  CUnitScheme m_units{&m_profile};
  std::unique_ptr<CKetrinParameter> m_param;
  std::unique_ptr<gridview::CGridView> m_grid;
  CDlgDcr3* m_dialog = nullptr;                     // owned by the grid
  CDlgDcrp* m_dialogP = nullptr;                    // owned by the grid
  std::function<void(CDlgDcrPPulse&)> m_beforeOk;   // sets the pulse DCIR-P dialog's controls
  std::pair<std::wstring, std::wstring> m_range;    // typed into the range dialog
  std::function<void(CDlgDcrPstep&)> m_beforeStep;  // sets the step DCIR-P dialog's controls
};

}  // namespace dcirwindowtest
}  // namespace dcirview
