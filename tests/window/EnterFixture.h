// A started window for the tests of Enter and what goes around it: the
// result is neither copied to the next line nor to the clipboard unless a
// test says so.
#pragma once

#include "LineEnter.h"
#include "window/WindowFixture.h"

namespace quorvel::test {

class EnterTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Start();
    Set("copy", "1");
    Set("coop", "1");
  }
  void Set(const char* Key, const char* Value) { ASSERT_TRUE(window_->Settings().Write(Key, Value)); }
  void SetSheet(const QString& Text) {
    Sheet().setPlainText(Text);
    Sheet().moveCursor(QTextCursor::End);
  }
  // Enter, then whatever the evaluation left for the event loop.
  void Enter() {
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return !window_->LineEnter()->Running(); }));
  }
};

}  // namespace quorvel::test
