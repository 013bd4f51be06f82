// Message helpers of the window, and the one way other threads reach the
// window's thread.
//
// Dialogs and message boxes live on the window's (GUI) thread. Connection
// threads that need the operator call the helpers below from their own
// thread: the work is then run on the GUI thread by a blocking queued call,
// and its result or its exception comes back to the caller. On the GUI thread
// the work runs directly. The GUI thread must keep running its event loop
// and must never wait for a connection thread, or the two would deadlock.
#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <type_traits>

// Raises the plain Exception with the text Msg.
[[noreturn]] void RaiseMessage(const QString& Msg);

// Shows a modal information box with the single button OK and waits until
// the operator closes it. May be called from any thread.
void ShowInfoMessage(const QString& Msg);

// Shows a modal error box with the single button OK (the box the window
// shows for an error that reaches it). May be called from any thread.
void ShowErrorMessage(const QString& Msg);

// True when the calling thread is the GUI thread of the application.
bool IsGuiThread();

// Runs Work on the GUI thread and returns when it has ended: directly when
// the caller is the GUI thread, else by a blocking queued call. An exception
// that Work raises is raised again on the calling thread. Raises Exception
// when there is no application object.
void RunOnGuiThread(const std::function<void()>& Work);

// RunOnGuiThread for work that returns a value.
template <typename TWork>
auto CallOnGuiThread(TWork&& Work) -> std::invoke_result_t<TWork&> {
  using TResult = std::invoke_result_t<TWork&>;
  if constexpr (std::is_void_v<TResult>) {
    RunOnGuiThread(Work);
  } else {
    std::optional<TResult> result;
    RunOnGuiThread([&] { result.emplace(Work()); });
    return std::move(*result);
  }
}
