/*
 * Edits three on/off settings in a small dialog. OnInitDialog fills the check boxes from the
 * parameter object through ReadLogLights, and OnOK writes them through StoreLogLights to the XML
 * profile as 1 or 0. Both objects are held by reference and must outlive the dialog.
 */
#include "program/dialogs/log_light_setting_dlg.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/qt/qt_text.h"
#include "program/dialogs/dialog_parts.h"
#include "program/settings/ketrin_parameter.h"
#include "toolkit/xml_profile.h"

namespace {

constexpr const wchar_t* kSection = L"KetrinParameter\\LogLightSetting";

}  // namespace

LogLightChoice ReadLogLights(CKetrinParameter& param)
{
  // Filled by position, so the order tip, warn, error must match the members of LogLightChoice.
  return {param.GetLogLightTip(), param.GetLogLightWarn(), param.GetLogLightError()};
}

bool StoreLogLights(NS_ZEQ::CXmlProfile& profile, const LogLightChoice& choice)
{
  bool all = true;
  // With &= each write is attempted even after an earlier one failed, which && would skip; one
  // failure is enough to make the result false.
  all &= profile.WriteInt(kSection, L"LogLightTip", choice.tip ? 1 : 0);
  all &= profile.WriteInt(kSection, L"LogLightWarn", choice.warn ? 1 : 0);
  all &= profile.WriteInt(kSection, L"LogLightError", choice.error ? 1 : 0);
  return all;
}

CLogLightSettingDlg::CLogLightSettingDlg(NS_ZEQ::CXmlProfile& profile, CKetrinParameter& param,
                                         int language, QWidget* parent)
    : platform::Dialog(parent), m_profile(profile), m_param(param), m_language(language)
{
  auto* column = new QVBoxLayout(this);
  m_tip = new QCheckBox(this);
  m_warn = new QCheckBox(this);
  m_error = new QCheckBox(this);
  auto* boxes = new QHBoxLayout;
  boxes->addWidget(m_tip);
  boxes->addWidget(m_warn);
  boxes->addWidget(m_error);
  column->addLayout(boxes);
  // The captions stay empty until OnInitDialog sets them, which is why both buttons are kept.
  column->addLayout(MakeOkCancelRow(this, QString(), QString(), &m_ok, &m_cancel));
  resize(280, 100);
}

void CLogLightSettingDlg::OnInitDialog()
{
  setWindowTitle(QPick(m_language, L"日志灯设置", L"LogLight Setting"));
  m_tip->setText(QPick(m_language, L"提示", L"Tiping"));
  m_warn->setText(QPick(m_language, L"告警", L"Warning"));
  m_error->setText(QPick(m_language, L"错误", L"Erro"));
  m_ok->setText(QPick(m_language, L"确定", L"OK"));
  m_cancel->setText(QPick(m_language, L"取消", L"Cancel"));
  const LogLightChoice choice = ReadLogLights(m_param);
  m_tip->setChecked(choice.tip);
  m_warn->setChecked(choice.warn);
  m_error->setChecked(choice.error);
}

void CLogLightSettingDlg::OnOK()
{
  StoreLogLights(m_profile, {m_tip->isChecked(), m_warn->isChecked(), m_error->isChecked()});
  EndDialog(platform::kIdOk);
}
