// CLogLightSettingDlg: which device-log levels the record grid's log light shows (hints, warnings,
// errors). The three choices are the profile settings LogLightTip, LogLightWarn and LogLightError
// of the section KetrinParameter\LogLightSetting ("0" or "1" in the attribute "value"); OK writes
// them into the profile in memory (the file follows when the profile is closed), Cancel writes
// nothing. User-interface thread only; the profile and the parameters are the caller's.
#pragma once

#include "platform/qt/dialog.h"

class QCheckBox;
class QPushButton;
class CKetrinParameter;
namespace NS_ZEQ {
class CXmlProfile;
}

struct LogLightChoice {
  bool tip = false;
  bool warn = false;
  bool error = false;
};
// The stored choice (all off when the section is missing).
LogLightChoice ReadLogLights(CKetrinParameter& param);
// Writes the three keys; a key whose element cannot be made is skipped. False when one was.
bool StoreLogLights(NS_ZEQ::CXmlProfile& profile, const LogLightChoice& choice);

class CLogLightSettingDlg : public platform::Dialog {
public:
  CLogLightSettingDlg(NS_ZEQ::CXmlProfile& profile, CKetrinParameter& param, int language,
                      QWidget* parent = nullptr);

  QCheckBox* TipBox() const { return m_tip; }
  QCheckBox* WarnBox() const { return m_warn; }
  QCheckBox* ErrorBox() const { return m_error; }
  QPushButton* OkButton() const { return m_ok; }

protected:
  void OnInitDialog() override;
  void OnOK() override;

private:
  NS_ZEQ::CXmlProfile& m_profile;
  CKetrinParameter& m_param;
  int m_language = 0;
  QCheckBox* m_tip = nullptr;
  QCheckBox* m_warn = nullptr;
  QCheckBox* m_error = nullptr;
  QPushButton* m_ok = nullptr;
  QPushButton* m_cancel = nullptr;
};
