// Keystroke-to-screen latency of the worksheet, with and without the live
// preview.
//
//   cmake --build build --target quorvel-typing-bench && build/bench/quorvel-typing-bench
//
// The real main window, offscreen, on a worksheet of 1,000 evaluated lines.
// Each keystroke is one character typed at the end of the last line: a
// plain expression, or one that reads the results above it (ANS and Arr),
// so that its preview gathers the whole worksheet's results first. One
// keystroke is timed from the key press until the event loop has handled
// everything it brought about and the window is painted. Three ways: the
// preview off; on, with its pause (typing faster than the pause, as a
// typist does); and on without a pause, so that a preview is requested,
// computed aside and shown around every keystroke.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "LivePreview.h"
#include "MainWindow.h"
#include "UserReporter.h"
#include "WorksheetEditor.h"
#include "WorksheetFile.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSheetLines = 1000;
// The typed line starts over after this many characters, outside the timing.
constexpr int kLineLength = 60;
// Typed in turn, one character a keystroke.
const char kPlain[] = "1+2*3-";
const char kReading[] = "ANS+Arr(1)*2-";

struct TWindow {
  QTemporaryDir config;
  QTemporaryDir data;
  quorvel::TUserReporter reporter;
  std::unique_ptr<quorvel::MainWindow> window;

  TWindow() {
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    window = std::make_unique<quorvel::MainWindow>(reporter, quorvel::TWorksheetFile::DefaultPath());
    window->SetTerminate([] {});
    window->resize(600, 500);
    window->show();
    QApplication::processEvents();
  }
  quorvel::TWorksheetEditor& Sheet() { return *window->Worksheet(); }

  void StartLine() {
    QStringList lines;
    for (int i = 1; i <= kSheetLines; ++i) lines << QString("%1*2=%2").arg(i).arg(2 * i);
    lines << QString();
    Sheet().setPlainText(lines.join('\n'));
    Sheet().moveCursor(QTextCursor::End);
    Settle();
  }

  // Until the event loop is idle and any preview under way has been shown.
  void Settle() {
    while (window->LivePreview()->Pending()) QApplication::processEvents(QEventLoop::AllEvents, 5);
    QApplication::processEvents();
  }

  // One keystroke: press and release, then whatever they brought about,
  // painted.
  void Keystroke(char Character) {
    const QString text(QChar::fromLatin1(Character));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(&Sheet(), &press);
    QApplication::sendEvent(&Sheet(), &release);
    QApplication::processEvents();
    window->repaint();
  }
};

TWindow* gWindow = nullptr;

double Percentile(std::vector<double> Values, double Fraction) {
  if (Values.empty()) return 0;
  std::sort(Values.begin(), Values.end());
  return Values[static_cast<std::size_t>(Fraction * static_cast<double>(Values.size() - 1))];
}

void BM_Keystroke(benchmark::State& state, bool Preview, std::chrono::milliseconds Pause, const char* Typed) {
  TWindow& w = *gWindow;
  w.window->LivePreview()->SetEnabled(Preview);
  w.window->LivePreview()->SetPause(Pause);
  w.StartLine();
  std::vector<double> microseconds;
  int typed = 0;
  for (auto _ : state) {
    if (typed == kLineLength) {
      state.PauseTiming();
      w.Settle();
      w.StartLine();
      typed = 0;
      state.ResumeTiming();
    }
    const auto start = Clock::now();
    w.Keystroke(Typed[typed % std::strlen(Typed)]);
    const std::chrono::duration<double, std::micro> took = Clock::now() - start;
    state.SetIterationTime(took.count() / 1e6);
    microseconds.push_back(took.count());
    ++typed;
  }
  w.Settle();
  state.counters["p50_us"] = Percentile(microseconds, 0.5);
  state.counters["p99_us"] = Percentile(microseconds, 0.99);
  state.counters["max_us"] = Percentile(microseconds, 1.0);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  TWindow window;
  gWindow = &window;
  const struct {
    const char* Name;
    bool Preview;
    std::chrono::milliseconds Pause;
    const char* Typed;
  } cases[] = {
      {"plain_preview_off", false, quorvel::TLivePreview::kPause, kPlain},
      {"plain_preview_on", true, quorvel::TLivePreview::kPause, kPlain},
      {"plain_preview_every_key", true, std::chrono::milliseconds(0), kPlain},
      {"reading_preview_off", false, quorvel::TLivePreview::kPause, kReading},
      {"reading_preview_on", true, quorvel::TLivePreview::kPause, kReading},
      {"reading_preview_every_key", true, std::chrono::milliseconds(0), kReading},
  };
  for (const auto& row : cases)
    benchmark::RegisterBenchmark((std::string("BM_Keystroke/") + row.Name).c_str(), BM_Keystroke, row.Preview,
                                 row.Pause, row.Typed)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
