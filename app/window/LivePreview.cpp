#include "LivePreview.h"

#include "OutcomeTexts.h"
#include "SettingsStore.h"
#include "UiLanguage.h"
#include "WorksheetEditor.h"

namespace quorvel {

TLivePreview::TLivePreview(TWorksheetEditor& Sheet, TSettingsStore& Store, QObject* Parent)
    : QObject(Parent), sheet_(Sheet), store_(Store), job_([this](TPreview Preview) { Show(Preview); }) {
  pause_.setSingleShot(true);
  pause_.setInterval(kPause);
  connect(&pause_, &QTimer::timeout, this, &TLivePreview::Request);
  connect(&sheet_, &TWorksheetEditor::UserEdited, this, &TLivePreview::Edited);
}

// The job stops the preview under way and waits for it.
TLivePreview::~TLivePreview() = default;

void TLivePreview::SetEnabled(bool On) {
  enabled_ = On;
  if (On) return;
  pause_.stop();
  job_.Drop();
  emit Shown(QString());
}

void TLivePreview::Cancel() {
  ++revision_;
  pause_.stop();
  job_.Drop();
}

void TLivePreview::Edited() {
  ++revision_;
  if (!enabled_) return;
  // Whatever it computes no longer holds.
  job_.Drop();
  pause_.start();
}

void TLivePreview::Request() {
  const int line = sheet_.CaretLine();
  const QString text = sheet_.LineText(line);
  // Characters take one to three UTF-8 bytes each: a line of more
  // characters than the limit has more bytes too.
  std::string plain =
      static_cast<std::size_t>(text.size()) > kMaxLineBytes ? std::string() : text.toStdString();
  const std::optional<TLineSettings> settings = ReadLineSettings(store_);
  if (!IsExpressionLine(plain) || plain.size() > kMaxLineBytes || UsesRandomFunction(plain) || !settings) {
    emit Shown(QString());
    return;
  }
  TRequest request;
  request.Revision = revision_;
  request.CaretLine = line;
  request.Line = std::move(plain);
  request.Settings = *settings;
  request.Context = sheet_.ContextFor(line, LocaleDecimalSeparator());
  // A preview under way is stopped and dropped; this one follows it.
  job_.Start([request = std::move(request), language = CurrentLanguage()](TRunInterrupter& Interrupter) {
    TEvaluationOptions options;
    options.DecimalSeparator = LocaleDecimalSeparator();
    options.Language = language;
    options.Interrupter = &Interrupter;
    options.Context = &request.Context;
    TPreview preview{request.Revision, request.CaretLine, request.Line, {}};
    const TStopTimer budget(Interrupter, kBudget);
    preview.Evaluation = EvaluateLine(request.Line, request.Settings, options);
    return preview;
  });
}

void TLivePreview::Show(const TPreview& Preview) {
  if (!enabled_ || Preview.Revision != revision_ || Preview.CaretLine != sheet_.CaretLine()) return;
  sheet_.ClearErrorMarks();
  if (Preview.Evaluation.ErrorOffset)
    sheet_.MarkError(Preview.CaretLine, Preview.Line, *Preview.Evaluation.ErrorOffset);
  emit Shown(TOutcomeTexts::Preview(Preview.Evaluation));
}

}  // namespace quorvel
