/*
 * A scrolling page of settings in three groups. Each control writes its key through the store when
 * the user changes it, and tells the user through the reporter when the write fails. Font size,
 * stay-on-top, language and appearance also take effect at once, by signal or call. The Show
 * methods set controls from stored values with their signals blocked, so nothing is written back.
 * Retranslate sets every text and must run only after the Create methods have made the widgets.
 */
#include "SettingsPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include "Appearance.h"
#include "SettingKeys.h"
#include "SettingsStore.h"
#include "UiLanguage.h"
#include "UserReporter.h"

namespace quorvel {
namespace {

// The language list after its first entry, "follow the system": each
// language under its own name, which is never translated.
constexpr TLanguage kLanguages[] = {TLanguage::SimplifiedChinese, TLanguage::TraditionalChinese,
                                    TLanguage::English};
// The names are in the same order as kLanguages. Combo index i + 1 stands for kLanguages[i], and
// ChooseLanguage and ShowLanguage rely on this.
constexpr const char* kLanguageNames[] = {"简体中文", "繁體中文", "English"};

constexpr QMargins kGroupMargins(10, 2, 10, 4);

QSpinBox* CreateSpin(const char* Name, int Minimum, int Maximum) {
  auto* spin = new QSpinBox;
  spin->setObjectName(Name);
  spin->setRange(Minimum, Maximum);
  return spin;
}

}  // namespace

TSettingsPage::TSettingsPage(TSettingsStore& Store, TUserReporter& Reporter, QWidget* Parent)
    : QScrollArea(Parent), store_(Store), reporter_(Reporter) {
  setObjectName("TabSheet3");
  setFrameShape(QFrame::NoFrame);
  // With no horizontal scroll bar and a resizable widget, the groups take the page's width.
  // minimumSizeHint keeps that width large enough.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWidgetResizable(true);
  auto* groups = new QWidget;
  auto* layout = new QVBoxLayout(groups);
  layout->setContentsMargins(24, 9, 24, 6);
  layout->setSpacing(6);
  layout->addWidget(CreatePrecisionGroup());
  layout->addWidget(CreateResultsGroup());
  layout->addWidget(CreateLookGroup());
  layout->addStretch(1);
  setWidget(groups);
  // Retranslate uses every group and label pointer, so it must come after the Create calls.
  Retranslate();
}

// As wide as the groups need, with room for the vertical scroll bar; the
// height is left to the window.
QSize TSettingsPage::minimumSizeHint() const {
  // For groups needing 300 pixels and a 15-pixel scroll bar, the hint is 315 wide, since NoFrame
  // gives a frame width of 0.
  const int scrollBar = verticalScrollBar()->sizeHint().width();
  return {widget()->minimumSizeHint().width() + scrollBar + 2 * frameWidth(),
          QScrollArea::minimumSizeHint().height()};
}

QGroupBox* TSettingsPage::CreatePrecisionGroup() {
  precisionGroup_ = new QGroupBox;
  precisionLabel_ = new QLabel;
  // Allows 0 to 9 decimals, where 0 means full precision, as precisionNote_ says.
  precision_ = CreateSpin("RzSpinEdit1", 0, 9);
  connect(precision_, &QSpinBox::valueChanged, this,
          [this](int Value) { Write(keys::kPrecision, QString::number(Value)); });
  precisionNote_ = new QLabel;
  precisionNote_->setWordWrap(true);
  auto* column = new QVBoxLayout(precisionGroup_);
  column->setContentsMargins(kGroupMargins);
  column->setSpacing(0);
  auto* row = new QHBoxLayout;
  row->addWidget(precisionLabel_);
  row->addStretch(1);
  row->addWidget(precision_);
  column->addLayout(row);
  column->addWidget(precisionNote_);
  return precisionGroup_;
}

QGroupBox* TSettingsPage::CreateResultsGroup() {
  resultsGroup_ = new QGroupBox;
  // Each switch writes its own key when toggled; see CreateSwitch.
  saveResults_ = CreateSwitch("RzCheckBox2", keys::kSave);
  copyToLine_ = CreateSwitch("RzCheckBox3", keys::kCopy);
  copyToClip_ = CreateSwitch("RzCheckBox4", keys::kCoop);
  auto* column = new QVBoxLayout(resultsGroup_);
  column->setContentsMargins(kGroupMargins);
  column->setSpacing(0);
  for (QCheckBox* box : {saveResults_, copyToLine_, copyToClip_}) column->addWidget(box);
  return resultsGroup_;
}

QGroupBox* TSettingsPage::CreateLookGroup() {
  lookGroup_ = new QGroupBox;
  stayOnTop_ = CreateSwitch("RzCheckBox1", keys::kTop);
  // This connection is made after the one in CreateSwitch, so the key is written before
  // StayOnTopChanged is emitted.
  connect(stayOnTop_, &QCheckBox::toggled, this, &TSettingsPage::StayOnTopChanged);
  fontSizeLabel_ = new QLabel;
  fontSize_ = CreateSpin("RzSpinEdit2", 12, 20);
  fontSize_->setValue(12);
  connect(fontSize_, &QSpinBox::valueChanged, this, [this](int Value) {
    // The size is applied first, so it takes effect even if the write that follows fails.
    emit FontSizeChanged(Value);
    Write(keys::kFont, QString::number(Value));
  });
  languageLabel_ = new QLabel;
  language_ = new QComboBox;
  language_->setObjectName("LanguageChoice");
  language_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // Its text is set in Retranslate, like the three appearance items.
  language_->addItem(QString());  // follow the system
  for (const char* name : kLanguageNames) language_->addItem(QString::fromUtf8(name));
  connect(language_, &QComboBox::currentIndexChanged, this, &TSettingsPage::ChooseLanguage);

  appearanceLabel_ = new QLabel;
  appearance_ = new QComboBox;
  appearance_->setObjectName("AppearanceChoice");
  appearance_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  for (int i = 0; i < 3; ++i) appearance_->addItem(QString());
  connect(appearance_, &QComboBox::currentIndexChanged, this, [this](int Index) {
    // The index is cast straight to TAppearance, so the items must be in the enum's order.
    const auto chosen = static_cast<TAppearance>(Index);
    Write(keys::kAppearance, QString::fromLatin1(AppearanceCode(chosen)));
    UseAppearance(chosen);
  });

  auto* grid = new QGridLayout(lookGroup_);
  grid->setContentsMargins(kGroupMargins);
  grid->setVerticalSpacing(2);
  grid->addWidget(stayOnTop_, 0, 0);
  grid->addWidget(fontSizeLabel_, 0, 1, Qt::AlignRight);
  grid->addWidget(fontSize_, 0, 2);
  grid->addWidget(languageLabel_, 1, 0);
  grid->addWidget(language_, 1, 1, 1, 2, Qt::AlignRight);
  grid->addWidget(appearanceLabel_, 2, 0);
  grid->addWidget(appearance_, 2, 1, 1, 2, Qt::AlignRight);
  // Without the native engine, engine_ stays null; Retranslate and ShowEngine check for that.
  if (NativeEngineAvailable()) {
    engineLabel_ = new QLabel;
    engine_ = new QComboBox;
    engine_->setObjectName("EngineChoice");
    engine_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (int i = 0; i < 2; ++i) engine_->addItem(QString());  // in TRoutineEngine's order
    connect(engine_, &QComboBox::currentIndexChanged, this, [this](int Index) {
      // Only the stored name changes here; the note tells the user the engine takes effect at the
      // next start.
      Write(keys::kEngine, QString::fromLatin1(RoutineEngineName(static_cast<TRoutineEngine>(Index)).data()));
    });
    engineNote_ = new QLabel;
    engineNote_->setWordWrap(true);
    grid->addWidget(engineLabel_, 3, 0);
    grid->addWidget(engine_, 3, 1, 1, 2, Qt::AlignRight);
    grid->addWidget(engineNote_, 4, 0, 1, 3);
  }
  // Column 0 takes the spare width, so the controls in columns 1 and 2 sit at the right.
  grid->setColumnStretch(0, 1);
  return lookGroup_;
}

QCheckBox* TSettingsPage::CreateSwitch(const char* Name, const char* Key) {
  auto* box = new QCheckBox;
  box->setObjectName(Name);
  // Switches start checked until ShowSwitches sets the stored states.
  box->setChecked(true);
  connect(box, &QCheckBox::toggled, this, [this, Key](bool On) {
    // A failed write is reported, but the box keeps its new state.
    if (!store_.WriteSwitch(Key, On)) reporter_.Tell(window(), NotSavedText(store_, Key));
  });
  return box;
}

// Index 0 follows the system; the key then holds the empty text.
void TSettingsPage::ChooseLanguage(int Index) {
  // An index of 0 or below gives no language, and so does -1 from a cleared combo. Index 2 gives
  // kLanguages[1].
  const std::optional<TLanguage> chosen =
      Index > 0 ? std::optional<TLanguage>(kLanguages[Index - 1]) : std::nullopt;
  Write(keys::kLanguage, chosen ? QString::fromLatin1(LanguageCode(*chosen)) : QString());
  // With no language chosen, the system's language is applied now.
  UseLanguage(chosen.value_or(SystemLanguage()));
}

void TSettingsPage::Retranslate() {
  precisionGroup_->setTitle(tr("计算精度设置"));
  precisionLabel_->setText(tr("计算结果中小数点位数"));
  resultsGroup_->setTitle(tr("计算结果保存及复制设置"));
  saveResults_->setText(tr("保存计算结果"));
  copyToLine_->setText(tr("复制计算结果"));
  copyToClip_->setText(tr("复制到剪贴板"));
  lookGroup_->setTitle(tr("计算界面设置"));
  stayOnTop_->setText(tr("窗口前置"));
  fontSizeLabel_->setText(tr("字体大小"));
  languageLabel_->setText(tr("界面语言"));
  language_->setItemText(0, tr("跟随系统"));
  appearanceLabel_->setText(tr("外观"));
  appearance_->setItemText(0, tr("跟随桌面"));
  appearance_->setItemText(1, tr("浅色"));
  appearance_->setItemText(2, tr("深色"));
  if (engine_ != nullptr) {
    engineLabel_->setText(tr("运算引擎"));
    // Items are addressed by the enum's values, matching the order in which CreateLookGroup added
    // them.
    engine_->setItemText(static_cast<int>(TRoutineEngine::Native), tr("处理器直接执行"));
    engine_->setItemText(static_cast<int>(TRoutineEngine::Interpreter), tr("解释执行"));
    engineNote_->setText(tr("更改运算引擎后，下次启动时生效"));
  }
  // "0 decimals" reads as "none" unless it is said what it means.
  precisionNote_->setText(tr("0表示完整精度（15位有效数字）"));
}

void TSettingsPage::changeEvent(QEvent* Event) {
  if (Event->type() == QEvent::LanguageChange) Retranslate();
  QWidget::changeEvent(Event);
}

void TSettingsPage::Write(const char* Key, const QString& Value) {
  // Every failed write is reported with the text NotSavedText gives for its key.
  if (!store_.Write(Key, Value.toStdString())) reporter_.Tell(window(), NotSavedText(store_, Key));
}

void TSettingsPage::ShowPrecision(int Decimals) {
  // Blocking valueChanged stops a stored value from being written back, and, for the font size,
  // from being sent again as FontSizeChanged.
  const QSignalBlocker quiet(precision_);
  precision_->setValue(Decimals);
}

void TSettingsPage::ShowFontSize(int Points) {
  const QSignalBlocker quiet(fontSize_);
  fontSize_->setValue(Points);
}

void TSettingsPage::ShowSwitches(bool StayOnTop, bool SaveResults, bool CopyToNextLine,
                                 bool CopyToClipboard) {
  const std::pair<QCheckBox*, bool> states[] = {{stayOnTop_, StayOnTop},
                                                {saveResults_, SaveResults},
                                                {copyToLine_, CopyToNextLine},
                                                {copyToClip_, CopyToClipboard}};
  // Each box gets its own blocker for the time of its setChecked.
  for (const auto& [box, on] : states) {
    const QSignalBlocker quiet(box);
    box->setChecked(on);
  }
}

void TSettingsPage::ShowAppearance(TAppearance Appearance) {
  const QSignalBlocker quiet(appearance_);
  appearance_->setCurrentIndex(static_cast<int>(Appearance));
}

void TSettingsPage::ShowEngine(TRoutineEngine Engine) {
  // Does nothing when the engine row was never made.
  if (engine_ == nullptr) return;
  const QSignalBlocker quiet(engine_);
  engine_->setCurrentIndex(static_cast<int>(Engine));
}

void TSettingsPage::ShowLanguage(std::optional<TLanguage> Language) {
  // The index stays 0 ("follow the system") for no language or one not in kLanguages. Otherwise it
  // is one past the language's place, so English, third in the list, gives index 3.
  int index = 0;
  for (int i = 0; Language && i < static_cast<int>(std::size(kLanguages)); ++i)
    if (kLanguages[i] == *Language) index = i + 1;
  const QSignalBlocker quiet(language_);
  language_->setCurrentIndex(index);
}

}  // namespace quorvel
