// The GUI thread, for work that only it may do (windows, dialogs, previews)
// but that a connection thread asks for.
#pragma once

#include <QString>

#include <functional>

// True when the program has windows: its application object is a widget
// application.
bool VelProgramaTemJanelas();

// Runs Work on the GUI thread and returns when it has ended: directly when
// the caller is the GUI thread, else by a blocking queued call (the GUI
// thread never waits for the caller, so the two cannot deadlock). An
// exception that Work raises is raised again on the calling thread. Raises
// Exception(SemJanelas) when the program has no windows.
void VelExecutarNaThreadDaTela(const std::function<void()>& Work, const QString& SemJanelas);

// Runs Mostrar, which shows a modal dialog (a choice, a preview, a print
// dialog) and returns once it is closed. No dialog holds the program's stop
// (VelParada.h): once a stop has begun, raises EVelParada instead of
// showing one, and after one that was closed while a stop began (the stop
// closes every dialog), so that the work that asked for it ends as not
// done.
void VelMostrarModal(const std::function<void()>& Mostrar);
