// Small types shared by the window's controls and dialogs: alignment, letter
// case, scroll bars, the window frame settings of the dialogs, the notify
// event and the fixed-point currency value.
#pragma once

#include <QFlags>
#include <QObject>
#include <QtGlobal>

#include <functional>

// Horizontal alignment of a text.
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// Letter case an edit keeps its text in.
enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };

// Scroll bars of a multi-line text box.
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// Frame of a dialog window.
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };

// Whether a dialog window stays above the other windows.
enum TFormStyle { fsNormal, fsStayOnTop };

// Buttons of a dialog window's title bar.
enum TBorderIcon { biSystemMenu = 0x1, biMinimize = 0x2, biMaximize = 0x4, biHelp = 0x8 };
Q_DECLARE_FLAGS(TBorderIcons, TBorderIcon)
Q_DECLARE_OPERATORS_FOR_FLAGS(TBorderIcons)

// A plain event: the object that fires it is passed as Sender.
using TNotifyEvent = std::function<void(QObject* Sender)>;

// Money as a fixed-point value with four decimals: the amount times 10000.
using TCurrency = qint64;
