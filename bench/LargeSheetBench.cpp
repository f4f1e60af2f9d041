// Large worksheets in the real window, offscreen: how long a worksheet
// file of 1, 10 and 50 MB takes to show, to paint, to take one keystroke
// and to save, and how much memory the window then holds.
//
//   cmake --build build --target quorvel-large-sheet-bench && build/bench/quorvel-large-sheet-bench
//
// show_ms: from making the window until it shows its worksheet (of a large
// one the beginning, the rest coming in). paint_ms: the first paint after
// that. all_in_ms: until the whole worksheet is in and can be edited;
// load_stall_ms: the longest the window was unresponsive meanwhile.
// key_us: one character typed at the end of the last line, handled and
// painted; first_space_us: a space typed after it, which takes the first
// undo snapshot (a copy of the whole worksheet); space_us: the slowest of
// eleven more spaces (each a snapshot that reads only what changed). save_stall_ms: the
// longest the window was unresponsive from then until the save after the
// pause in typing was on disk. rss_x: the resident memory the window added
// at its peak, from its start until that save was done, as a multiple of
// the file's size; load_rss_x the same until the worksheet was whole.
// reload_ms: another program then adds a line to the file; until the
// window holds the file's version, editable again (from the write, so with
// the watcher's pause for a writer to finish); reload_stall_ms the longest
// the window was unresponsive meanwhile; reload_rss_x its peak, as rss_x.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "MainWindow.h"
#include "UserReporter.h"
#include "WorksheetEditor.h"
#include "WorksheetFile.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration Took) { return std::chrono::duration<double, std::milli>(Took).count(); }

// A value of /proc/self/status, in kB.
long StatusKilobytes(const char* Field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(Field, 0) == 0) return std::stol(line.substr(std::string(Field).size()));
  return 0;
}

// The peak resident size counts from here on.
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A worksheet of about Megabytes MB: evaluated lines, a note now and then.
std::string MakeSheet(int Megabytes) {
  std::string text;
  const std::size_t size = static_cast<std::size_t>(Megabytes) * 1000 * 1000;
  text.reserve(size + 64);
  for (long i = 1; text.size() < size; ++i) {
    if (i % 50 == 0)
      text += "; a note between the results\r\n";
    else
      text += std::to_string(i) + "*3+1=" + std::to_string(3 * i + 1) + "\r\n";
  }
  return text;
}

// Runs the event loop until Done, and returns the longest time one turn of
// it took: how long the window was at most unresponsive meanwhile.
template <typename TDone>
double LongestTurnMs(TDone Done, Clock::duration* Took) {
  const auto start = Clock::now();
  double longest = 0;
  while (!Done() && Clock::now() - start < std::chrono::seconds(120)) {
    const auto turn = Clock::now();
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    longest = std::max(longest, Milliseconds(Clock::now() - turn));
  }
  *Took = Clock::now() - start;
  return longest;
}

// One key typed into Editor, handled and painted, in ms.
double TypeMs(QWidget& Window, QWidget& Editor, int Key, const QString& Text) {
  QKeyEvent press(QEvent::KeyPress, Key, Qt::NoModifier, Text);
  QKeyEvent release(QEvent::KeyRelease, Key, Qt::NoModifier, Text);
  const auto start = Clock::now();
  QApplication::sendEvent(&Editor, &press);
  QApplication::sendEvent(&Editor, &release);
  QApplication::processEvents();
  Window.repaint();
  return Milliseconds(Clock::now() - start);
}

void BM_LargeSheet(benchmark::State& state) {
  const int megabytes = static_cast<int>(state.range(0));
  QTemporaryDir config, data;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  qputenv("XDG_DATA_HOME", data.path().toUtf8());
  const QString path = quorvel::TWorksheetFile::DefaultPath();
  const std::string sheet = MakeSheet(megabytes);
  std::ofstream(path.toStdString(), std::ios::binary) << sheet;
  quorvel::TUserReporter reporter;
  for (auto _ : state) {
    malloc_trim(0);
    const long before = StatusKilobytes("VmRSS:");
    ResetPeakMemory();
    const auto start = Clock::now();
    auto window = std::make_unique<quorvel::MainWindow>(reporter, path);
    window->SetTerminate([] {});
    window->resize(600, 500);
    window->show();
    QApplication::processEvents();
    const auto shown = Clock::now();
    window->repaint();
    const auto painted = Clock::now();
    quorvel::TWorksheetEditor& editor = *window->Worksheet();
    Clock::duration loading{};
    const double loadStall = LongestTurnMs([&] { return editor.isEnabled(); }, &loading);
    const long loadPeak = StatusKilobytes("VmHWM:");

    editor.moveCursor(QTextCursor::End);
    const double keyMs = TypeMs(*window, editor, Qt::Key_unknown, "7");
    const double firstSpaceMs = TypeMs(*window, editor, Qt::Key_Space, " ");
    double spaceMs = 0;
    for (int i = 1; i < 12; ++i) spaceMs = std::max(spaceMs, TypeMs(*window, editor, Qt::Key_Space, " "));

    // The save that follows the pause in typing, as the window does it.
    const qint64 unsaved = QFileInfo(path).size();
    Clock::duration saving{};
    const double saveStall = LongestTurnMs([&] { return QFileInfo(path).size() != unsaved; }, &saving);
    if (QFileInfo(path).size() == unsaved) state.SkipWithError("the worksheet was not saved");
    const long peak = StatusKilobytes("VmHWM:");

    // Another program adds a line; the window takes the file's version.
    ResetPeakMemory();
    const int lines = editor.blockCount();
    std::ofstream(path.toStdString(), std::ios::app | std::ios::binary) << "1+1\r\n";
    Clock::duration reloading{};
    const double reloadStall =
        LongestTurnMs([&] { return editor.blockCount() == lines + 1 && editor.isEnabled(); }, &reloading);
    if (editor.blockCount() != lines + 1) state.SkipWithError("the changed worksheet was not taken");
    const long reloadPeak = StatusKilobytes("VmHWM:");

    state.SetIterationTime(std::chrono::duration<double>(shown - start).count());
    state.counters["lines"] = editor.blockCount();
    state.counters["show_ms"] = Milliseconds(shown - start);
    state.counters["paint_ms"] = Milliseconds(painted - shown);
    state.counters["all_in_ms"] = Milliseconds(painted - start + loading);
    state.counters["load_stall_ms"] = loadStall;
    state.counters["key_us"] = keyMs * 1000;
    state.counters["first_space_us"] = firstSpaceMs * 1000;
    state.counters["space_us"] = spaceMs * 1000;
    state.counters["save_stall_ms"] = saveStall;
    state.counters["rss_x"] = static_cast<double>(peak - before) * 1024 / static_cast<double>(sheet.size());
    state.counters["reload_ms"] = Milliseconds(reloading);
    state.counters["reload_stall_ms"] = reloadStall;
    state.counters["reload_rss_x"] =
        static_cast<double>(reloadPeak - before) * 1024 / static_cast<double>(sheet.size());
    state.counters["load_rss_x"] =
        static_cast<double>(loadPeak - before) * 1024 / static_cast<double>(sheet.size());
    window->close();
    window.reset();
    std::ofstream(path.toStdString(), std::ios::binary) << sheet;
  }
}

BENCHMARK(BM_LargeSheet)
    ->Arg(1)
    ->Arg(10)
    ->Arg(50)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
