// The settings page: decimals of results, saving and copying of results,
// window on top, worksheet font size, the window's language and its
// colours; where the processor can run the compiled code itself, the
// engine that runs it (taking effect at the next start).
//
// Each control writes its key to the settings file the moment it changes.
// The Show... functions put stored values into the controls without
// writing them back. The page is laid out to fit its texts in any language:
// it is at least as wide as they need, and scrolls where the window is too
// low for it.
#pragma once

#include <QScrollArea>
#include <optional>

#include "Appearance.h"
#include "Language.h"
#include "quorvel/Engine.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QSpinBox;

namespace quorvel {

class TSettingsStore;
class TUserReporter;

class TSettingsPage : public QScrollArea {
  Q_OBJECT

 public:
  TSettingsPage(TSettingsStore& Store, TUserReporter& Reporter, QWidget* Parent = nullptr);

  void ShowPrecision(int Decimals);
  void ShowFontSize(int Points);
  void ShowSwitches(bool StayOnTop, bool SaveResults, bool CopyToNextLine, bool CopyToClipboard);
  // nullopt: follow the system.
  void ShowLanguage(std::optional<TLanguage> Language);
  void ShowAppearance(TAppearance Appearance);
  // The engine in use; nothing where there is no choice.
  void ShowEngine(TRoutineEngine Engine);

  QSize minimumSizeHint() const override;

 signals:
  void FontSizeChanged(int Points);
  void StayOnTopChanged(bool On);

 protected:
  void changeEvent(QEvent* Event) override;

 private:
  QGroupBox* CreatePrecisionGroup();
  QGroupBox* CreateResultsGroup();
  QGroupBox* CreateLookGroup();
  QCheckBox* CreateSwitch(const char* Name, const char* Key);
  void ChooseLanguage(int Index);
  void Retranslate();
  void Write(const char* Key, const QString& Value);

  TSettingsStore& store_;
  TUserReporter& reporter_;
  QGroupBox* precisionGroup_ = nullptr;
  QGroupBox* resultsGroup_ = nullptr;
  QGroupBox* lookGroup_ = nullptr;
  QLabel* precisionLabel_ = nullptr;
  QLabel* precisionNote_ = nullptr;
  QLabel* fontSizeLabel_ = nullptr;
  QLabel* languageLabel_ = nullptr;
  QSpinBox* precision_ = nullptr;     // RzSpinEdit1
  QCheckBox* saveResults_ = nullptr;  // RzCheckBox2
  QCheckBox* copyToLine_ = nullptr;   // RzCheckBox3
  QCheckBox* copyToClip_ = nullptr;   // RzCheckBox4
  QCheckBox* stayOnTop_ = nullptr;    // RzCheckBox1
  QSpinBox* fontSize_ = nullptr;      // RzSpinEdit2
  QComboBox* language_ = nullptr;
  QLabel* appearanceLabel_ = nullptr;
  QComboBox* appearance_ = nullptr;
  QLabel* engineLabel_ = nullptr;  // these three only where there is a choice
  QComboBox* engine_ = nullptr;
  QLabel* engineNote_ = nullptr;
};

}  // namespace quorvel
