#include "EndSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

namespace quorvel {
namespace {

int pipeEnds[2] = {-1, -1};

extern "C" void OnEndSignal(int Signal) {
  const int savedErrno = errno;
  const unsigned char number = static_cast<unsigned char>(Signal);
  // A full pipe already holds a signal that is waiting to be handled.
  [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &number, 1);
  errno = savedErrno;
}

}  // namespace

TEndSignals& TEndSignals::Instance() {
  // Lives as long as the application object, which owns it.
  static TEndSignals* watcher = new TEndSignals;
  return *watcher;
}

TEndSignals::TEndSignals() : QObject(QCoreApplication::instance()) {
  if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) return;  // no pipe: the signals keep their default
  notifier_ = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &TEndSignals::Read);
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

void TEndSignals::Read() {
  unsigned char number = 0;
  while (::read(pipeEnds[0], &number, 1) == 1) emit Received(number);
}

}  // namespace quorvel
