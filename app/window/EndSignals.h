// SIGTERM and SIGHUP (the session ends, the terminal goes away, a plain
// kill) as a Qt signal on the user-interface thread.
//
// The handler only writes the signal's number into a pipe; a socket
// notifier reads it in the event loop, where the worksheet can be saved
// safely.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace quorvel {

class TEndSignals : public QObject {
  Q_OBJECT

 public:
  // The one watcher of the process, owned by the application object; the
  // handlers are installed at its first use, which must come after the
  // application object is made.
  static TEndSignals& Instance();

 signals:
  void Received(int Signal);

 private:
  TEndSignals();
  void Read();

  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace quorvel
