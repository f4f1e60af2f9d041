// The settings page: decimals of results, saving and copying of results,
// window on top and worksheet font size.
//
// Each control writes its key to the settings file the moment it changes.
// The Show... functions put stored values into the controls without
// writing them back.
#pragma once

#include <QWidget>

class QCheckBox;
class QSpinBox;

namespace quorvel {

class TSettingsStore;
class TUserReporter;

class TSettingsPage : public QWidget {
  Q_OBJECT

 public:
  TSettingsPage(TSettingsStore& Store, TUserReporter& Reporter, QWidget* Parent = nullptr);

  void ShowPrecision(int Decimals);
  void ShowFontSize(int Points);
  void ShowSwitches(bool StayOnTop, bool SaveResults, bool CopyToNextLine, bool CopyToClipboard);

 signals:
  void FontSizeChanged(int Points);
  void StayOnTopChanged(bool On);

 private:
  void CreatePrecisionGroup();
  void CreateResultsGroup();
  void CreateLookGroup();
  QCheckBox* CreateSwitch(QWidget* Group, const char* Name, const char* Caption, const char* Key, int Top);
  void Write(const char* Key, const QString& Value);
  void ReportWriteFailure(const char* Key);

  TSettingsStore& store_;
  TUserReporter& reporter_;
  QSpinBox* precision_ = nullptr;     // RzSpinEdit1
  QCheckBox* saveResults_ = nullptr;  // RzCheckBox2
  QCheckBox* copyToLine_ = nullptr;   // RzCheckBox3
  QCheckBox* copyToClip_ = nullptr;   // RzCheckBox4
  QCheckBox* stayOnTop_ = nullptr;    // RzCheckBox1
  QSpinBox* fontSize_ = nullptr;      // RzSpinEdit2
};

}  // namespace quorvel
