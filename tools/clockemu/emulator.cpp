/*
 * Hosts a Server on a thread of its own and lets other threads use it like a plain object. The
 * constructor picks the starting state, moves the Server over and waits until its links are open;
 * the destructor shuts it down there before stopping the thread. In between, work goes through
 * run(), which blocks until the clock thread has done it, so the device's state is touched on one
 * thread. Failures come back to the caller as exceptions.
 */
#include "emulator.h"

#include <QFile>
#include <QThread>

#include <exception>
#include <stdexcept>

namespace clockemu {

Emulator::Emulator(Options options) {
  State state;
  try {
    // A state file that exists wins over options.state; the options below then override single
    // identity values of whichever was taken.
    state = options.stateFile.isEmpty() || !QFile::exists(options.stateFile) ? options.state
                                                                              : loadState(options.stateFile);
  } catch (const StateError& e) {
    throw std::runtime_error(e.what());
  }
  if (options.machine) {
    // Checked before the Server starts, because start() builds the USB socket's path from this
    // number.
    if (*options.machine < 1 || *options.machine > 255) throw std::runtime_error("machine must be 1 to 255");
    state.identity.machine = *options.machine;
  }
  if (options.serial) state.identity.serial = *options.serial;
  if (options.tft) state.identity.tft = *options.tft;
  Device::HostClock clock = options.hostClock ? options.hostClock : [] { return QDateTime::currentDateTime(); };

  Server::Options serverOptions;
  serverOptions.address = options.address;
  serverOptions.port = options.port;
  serverOptions.nextAddresses = options.nextAddresses;
  serverOptions.usbFolder = options.usbFolder;
  serverOptions.maxSessions = options.maxSessions;
  serverOptions.stateFile = options.stateFile;
  serverOptions.saveDelayMs = options.saveDelayMs;

  thread_ = std::make_unique<QThread>();
  thread_->setObjectName(QStringLiteral("clockemu"));
  server_ = new Server(serverOptions, std::move(state), std::move(clock));
  // A QObject can change threads only while it has no parent, so the Server is made without one
  // and deleted by hand. Its sockets are opened later by start(), on the thread that will serve
  // them.
  server_->moveToThread(thread_.get());
  thread_->start();
  try {
    // Returns only once start() has finished, so a link that cannot be opened throws out of the
    // constructor.
    run([](Server& s) {
      s.start();
      s.changed();
    });
    usbSocket_ = server_->usbSocket();
    // May differ from options.address, since the server can move on to a later address when
    // nextAddresses is set.
    address_ = options.address.isEmpty() ? QString() : server_->address();
  } catch (...) {
    // The destructor does not run for a constructor that throws, so the Server is deleted here, on
    // its own thread, before that thread ends.
    QMetaObject::invokeMethod(server_, [this] { delete server_; }, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
    throw;
  }
}

Emulator::~Emulator() {
  // run() would not do here: it calls changed() on the server after the work, when the server is
  // already deleted. A failed save is only reported, so that the delete still happens.
  QMetaObject::invokeMethod(
      server_,
      [this] {
        try {
          server_->shutdown();
        } catch (const std::exception& e) {
          qWarning("clockemu: %s", e.what());
        }
        delete server_;
      },
      Qt::BlockingQueuedConnection);
  thread_->quit();
  thread_->wait();
}

void Emulator::run(const std::function<void(Server&)>& work) const {
  std::exception_ptr error;
  Server* server = server_;
  const auto task = [&] {
    // An exception must not pass through Qt's event loop, so it is held here and thrown again in
    // the caller's thread. The locals can be captured by reference because the caller waits for
    // the task.
    try {
      work(*server);
      server->changed();
    } catch (...) {
      error = std::current_exception();
    }
  };
  // A blocking queued call to the caller's own thread would deadlock, so work already on the clock
  // thread runs directly.
  if (QThread::currentThread() == thread_.get())
    task();
  else
    QMetaObject::invokeMethod(server_, task, Qt::BlockingQueuedConnection);
  if (error) std::rethrow_exception(error);
}

void Emulator::punch(const LogRecord& record) {
  run([&](Server& s) { s.device().punch(record); });
}
void Emulator::cardRead(std::int64_t card) {
  run([&](Server& s) { s.device().cardRead(card); });
}
void Emulator::fingerPlaced(int times) {
  // All presses go in one task, so no link's call can fall between them.
  run([&](Server& s) {
    for (int i = 0; i < times; ++i) s.device().fingerPlaced();
  });
}
void Emulator::setEnrollResult(EnrollResult result, int length) {
  run([&](Server& s) { s.device().setEnrollResult(result, length); });
}
void Emulator::setEnrollAuto(int ms) {
  if (ms < 0) throw std::invalid_argument("a delay is not negative");
  run([&](Server& s) { s.setEnrollAuto(ms); });
}
void Emulator::raise(const QString& event, const clockproto::Values& args) {
  run([&](Server& s) { s.device().raise(event, args); });
}
void Emulator::setTime(const QDateTime& time) {
  if (!time.isValid()) throw std::invalid_argument("not a date and time");
  run([&](Server& s) { s.device().setTime(time); });
}
void Emulator::setOffset(std::int64_t seconds) {
  run([&](Server& s) { s.device().setOffset(seconds); });
}
QDateTime Emulator::time() const {
  QDateTime t;
  run([&](Server& s) { t = s.device().now(); });
  return t;
}
void Emulator::addUser(const User& user) {
  run([&](Server& s) { s.device().addUser(user); });
}
bool Emulator::deleteUser(const QString& id) {
  bool ok = false;
  run([&](Server& s) { ok = s.device().deleteUser(id); });
  return ok;
}
void Emulator::setTemplate(const QString& user, int finger, const QString& text) {
  run([&](Server& s) { s.device().setTemplate(user, finger, text); });
}
bool Emulator::deleteTemplate(const QString& user, int finger) {
  bool ok = false;
  run([&](Server& s) { ok = s.device().deleteTemplate(user, finger); });
  return ok;
}
void Emulator::addLog(const LogRecord& record) {
  run([&](Server& s) { s.device().addLog(record); });
}
bool Emulator::deleteLog(std::size_t index) {
  bool ok = false;
  run([&](Server& s) { ok = s.device().deleteLog(index); });
  return ok;
}
void Emulator::clearLog() {
  run([](Server& s) { s.device().clearLog(); });
}
void Emulator::clearCalls() {
  run([](Server& s) {
    s.device().state().calls.clear();
    // The list is emptied directly and not by a device method, so the change must be marked here
    // for run()'s changed() to schedule a save.
    s.device().markDirty();
  });
}
State Emulator::state() const {
  State copy;
  run([&](Server& s) { copy = s.device().state(); });
  return copy;
}
std::vector<SessionInfo> Emulator::sessions() const {
  std::vector<SessionInfo> out;
  run([&](Server& s) { out = s.sessions(); });
  return out;
}
bool Emulator::enabled() const {
  bool on = false;
  run([&](Server& s) { on = s.device().enabled(); });
  return on;
}
void Emulator::save() {
  run([](Server& s) { s.save(); });
}
QByteArray Emulator::usbLogFile() const {
  QByteArray bytes;
  // The qualified name reaches the free function, which the member of the same name hides.
  run([&](Server& s) { bytes = clockemu::usbLogFile(s.device().state()); });
  return bytes;
}
void Emulator::exportUsbLog(const QString& file) const {
  const QByteArray bytes = usbLogFile();
  QFile f(file);
  // QFile buffers its writes, so a full disk may show only at flush(); a short write counts as a
  // failure too.
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush())
    throw std::runtime_error("cannot write " + file.toStdString() + ": " + f.errorString().toStdString());
}
void Emulator::refuseConnections(bool refuse) {
  run([&](Server& s) { s.refuseConnections(refuse); });
}
void Emulator::failCall(const QString& name, int times) {
  run([&](Server& s) { s.device().failCall(name, times); });
}
void Emulator::delayCall(const QString& name, int ms) {
  run([&](Server& s) { s.device().delayCall(name, ms); });
}
void Emulator::dropAfterRecords(std::size_t records) {
  run([&](Server& s) { s.device().dropAfterRecords(records); });
}
void Emulator::injectAfter(const QString& call, const LogRecord& punch) {
  run([&](Server& s) { s.device().injectAfter(call, punch); });
}
void Emulator::dropAtCall(const QString& name) {
  run([&](Server& s) { s.device().dropAtCall(name); });
}

void Emulator::dropSessions() {
  run([](Server& s) { s.dropSessions(); });
}
void Emulator::clearFaults() {
  run([](Server& s) { s.device().clearFaults(); });
}

} // namespace clockemu
