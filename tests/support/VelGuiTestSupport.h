// Helpers shared by the tests of windows, dialogs and reports. Every wait
// here has a deadline: a dialog nobody closes fails the test and is closed,
// so a test run never hangs on a window. A test program that includes this
// header gets the shared main() of VelGuiTestMain.cpp, which makes the
// application object (tests/CMakeLists.txt).
#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

// How long a modal window may take to come up and be closed by its answer.
inline constexpr int ModalDeadlineMs = 10000;

// Closes a window whatever it is: a dialog is rejected, which always ends
// its event loop; any other window is closed and hidden.
inline void CloseWindow(QWidget* Window) {
  if (auto* dialog = qobject_cast<QDialog*>(Window)) {
    dialog->done(QDialog::Rejected);
    return;
  }
  Window->close();
  Window->hide();
}

// The failed parts the running test has recorded so far.
inline int FailedPartsOfCurrentTest() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  if (test == nullptr)
    return 0;
  int failed = 0;
  for (int i = 0; i < test->result()->total_part_count(); ++i)
    failed += test->result()->GetTestPartResult(i).failed() ? 1 : 0;
  return failed;
}

// Answers the next modal window. Act runs on the GUI thread with the active
// modal window once one is shown, and again every few milliseconds until
// that window is closed (an answer given before the window could take it is
// given again). When Act records a failure, or the window is still open
// after DeadlineMs, the test fails and the window is closed. When the
// object goes, it stops answering; no window shown by then fails the test.
class TModalAnswer {
public:
  explicit TModalAnswer(std::function<void(QWidget*)> Act, int DeadlineMs = ModalDeadlineMs)
      : FState(std::make_shared<TState>()) {
    FState->Act = std::move(Act);
    FState->Deadline = QDeadlineTimer(DeadlineMs);
    FState->DeadlineMs = DeadlineMs;
    FTimer = std::make_unique<QTimer>();
    QObject::connect(FTimer.get(), &QTimer::timeout, [State = FState] { State->Tick(); });
    FTimer->start(5);
  }
  TModalAnswer(TModalAnswer&&) = default;
  TModalAnswer& operator=(TModalAnswer&&) = default;
  ~TModalAnswer() {
    if (!FState)
      return;
    FTimer.reset();
    if (FState->Modal && FState->Modal->isVisible() && !FState->Finished) {
      ADD_FAILURE() << "the modal window was still open when its answer ended; closing it";
      CloseWindow(FState->Modal);
    }
    if (!FState->Seen && !FState->Finished)
      ADD_FAILURE() << "no modal window was shown";
  }

private:
  struct TState {
    std::function<void(QWidget*)> Act;
    QDeadlineTimer Deadline;
    int DeadlineMs = 0;
    QPointer<QWidget> Modal;
    bool Seen = false;
    bool Finished = false;
    bool Busy = false;
    bool TimedOut = false;

    void Tick() {
      if (Finished)
        return;
      if (Busy) {
        // Act waits in a window it opened itself: past the deadline that
        // window is closed, and Act's window after it.
        if (Deadline.hasExpired()) {
          if (!TimedOut)
            ADD_FAILURE() << "a window opened by the answer was still open after " << DeadlineMs
                          << " ms; closing it";
          TimedOut = true;
          QWidget* inner = QApplication::activeModalWidget();
          if (inner != nullptr && inner != Modal)
            CloseWindow(inner);
        }
        return;
      }
      if (Seen && (Modal.isNull() || !Modal->isVisible())) {
        Finished = true;
        return;
      }
      QWidget* modal = Seen ? Modal.data() : QApplication::activeModalWidget();
      if (modal == nullptr || !modal->isVisible()) {
        if (Deadline.hasExpired()) {
          ADD_FAILURE() << "no modal window was shown within " << DeadlineMs << " ms";
          Finished = true;
        }
        return;
      }
      Seen = true;
      Modal = modal;
      if (Deadline.hasExpired()) {
        ADD_FAILURE() << "the modal window \"" << modal->windowTitle().toStdString()
                      << "\" was still open after " << DeadlineMs << " ms; closing it";
        Finished = true;
        CloseWindow(modal);
        return;
      }
      const int failedBefore = FailedPartsOfCurrentTest();
      {
        struct TBusy {
          bool& Flag;
          explicit TBusy(bool& Busy) : Flag(Busy) { Flag = true; }
          ~TBusy() { Flag = false; }
        } busy(Busy);
        Act(modal);
      }
      if ((TimedOut || FailedPartsOfCurrentTest() > failedBefore) && !Modal.isNull() &&
          Modal->isVisible()) {
        // The answer failed: close the window instead of asking again.
        Finished = true;
        CloseWindow(Modal);
        return;
      }
      if (Modal.isNull() || !Modal->isVisible())
        Finished = true;
    }
  };

  std::shared_ptr<TState> FState;
  std::unique_ptr<QTimer> FTimer;
};

// The push button of AParent (or its children) captioned AText; a failure
// and nullptr when there is none.
inline QPushButton* ButtonWithText(QWidget* AParent, const QString& AText) {
  for (QPushButton* b : AParent->findChildren<QPushButton*>())
    if (b->text() == AText)
      return b;
  ADD_FAILURE() << "no button " << AText.toStdString();
  return nullptr;
}

// Answers the next modal window with Act; see TModalAnswer.
[[nodiscard]] inline TModalAnswer WhenModal(std::function<void(QWidget*)> Act,
                                            int DeadlineMs = ModalDeadlineMs) {
  return TModalAnswer(std::move(Act), DeadlineMs);
}

// Runs the GUI thread's events until Done gives true or DeadlineMs have
// passed; gives what Done gave last.
inline bool ProcessEventsUntil(const std::function<bool()>& Done, int DeadlineMs = ModalDeadlineMs) {
  const QDeadlineTimer deadline(DeadlineMs);
  while (!Done()) {
    if (deadline.hasExpired())
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Runs Work on a thread of its own while the GUI thread runs its events, and
// returns when the thread has ended. Work that does not end within
// DeadlineMs fails the test; every modal window is then closed so that
// Work can go on. Work still running after that ends the test program,
// since the thread cannot be left behind.
inline void RunOnOtherThread(const std::function<void()>& Work,
                             int DeadlineMs = 3 * ModalDeadlineMs) {
  std::atomic<bool> done = false;
  std::thread worker([&] {
    Work();
    done = true;
  });
  const auto ended = [&done] { return done.load(); };
  if (!ProcessEventsUntil(ended, DeadlineMs)) {
    ADD_FAILURE() << "the work on the other thread did not end within " << DeadlineMs
                  << " ms; closing every modal window";
    const bool endedAfterClosing = ProcessEventsUntil(
        [&] {
          if (QWidget* modal = QApplication::activeModalWidget())
            CloseWindow(modal);
          return ended();
        },
        ModalDeadlineMs);
    if (!endedAfterClosing) {
      std::fprintf(stderr, "the work on the other thread does not end; stopping the tests\n");
      std::fflush(stderr);
      std::abort();
    }
  }
  worker.join();
}
