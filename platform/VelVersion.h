// The program's version: the project version of the build, carried in the
// program file behind FileVersionMarker so that FileVersionText reads it back
// from the file, as it would from a version resource.
#pragma once

#include <QString>

// "major.minor.release.build" of this build.
QString ProgramVersionText();
