/*
 * Checks the option dialog. Each item becomes a radio button inside a group box. Execute returns
 * true on OK and false on Cancel or Escape, and ItemIndex keeps the checked option in every case.
 * Operate arms WhenModal to record what was checked on arrival and the caption, click an option,
 * then close the dialog. The tests cover preselection around disabled options, indexed accessors
 * that raise EListError out of range, frame defaults, a layout sized from the widest option, class
 * methods by index and by value, and use from a worker thread.
 */
#include "EuRadioDlg.h"

#include "VelBase.h"
#include "support/VelGuiTestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// What the operator does in the dialog.
enum class Close { Ok, CancelButton, Escape };

// Checks option Choice (none when -1) and closes the next dialog; Seen
// receives the index that was checked when the dialog came up, and the
// caption.
[[nodiscard]] TModalAnswer Operate(int Choice, Close How, int* Seen = nullptr,
                                   QString* Caption = nullptr) {
  // The lambda captures by value because it runs later, when the dialog appears, after Operate has
  // returned. Seen and Caption must point to objects still alive at that moment.
  return WhenModal([=](QWidget* modal) {
    const QList<QRadioButton*> radios = modal->findChildren<QRadioButton*>();
    // Scanning every radio button keeps the last one found checked; -1 stays when none is checked.
    if (Seen != nullptr) {
      *Seen = -1;
      for (int i = 0; i < radios.size(); ++i)
        if (radios[i]->isChecked())
          *Seen = i;
    }
    if (Caption != nullptr)
      *Caption = modal->windowTitle();
    // Choice indexes the buttons in the order findChildren returns them, and the tests compare
    // that order with ItemIndex.
    if (Choice >= 0)
      radios[Choice]->click();
    // Escape goes to the dialog itself and returns early, so no button is clicked after it.
    if (How == Close::Escape) {
      QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(modal, &escape);
      return;
    }
    const QString caption = How == Close::Ok ? QStringLiteral("OK") : QStringLiteral("Cancelar");
    for (QPushButton* button : modal->findChildren<QPushButton*>())
      if (button->text() == caption)
        button->click();
  });
}

const QStringList Variants = {QStringLiteral("DANFCe Resumido"), QStringLiteral("DANFCe Detalhado"),
                              QStringLiteral("DANFCe Detalhado em papel A4"),
                              QStringLiteral("Não imprimir")};

// With no ItemIndex set, the first option is checked on arrival. After OK on option 2, a second
// run of the same instance opens on option 2 and keeps it.
TEST(EuRadioDlg, OkReportsTheChosenOption) {
  TEuRadioDlg dialog;
  dialog.SetTitle(QStringLiteral("Escolha"));
  dialog.SetItems(Variants);
  int seen = -2;
  QString caption;
  const auto first = Operate(2, Close::Ok, &seen, &caption);
  EXPECT_TRUE(dialog.Execute());
  EXPECT_EQ(dialog.ItemIndex(), 2);
  EXPECT_EQ(seen, 0);  // no selection before: the first option
  EXPECT_EQ(caption, QStringLiteral("Escolha"));

  // The same instance runs again and starts from the last choice.
  const auto second = Operate(-1, Close::Ok, &seen);
  EXPECT_TRUE(dialog.Execute());
  EXPECT_EQ(seen, 2);
  EXPECT_EQ(dialog.ItemIndex(), 2);
}

// Cancel and Escape still leave ItemIndex at the option clicked before closing, so callers must
// rely on Execute's result, not on ItemIndex alone.
TEST(EuRadioDlg, CancelAndEscapeGiveFalseAndKeepTheOperatorsSelection) {
  TEuRadioDlg dialog;
  dialog.SetItems(Variants);
  const auto first = Operate(3, Close::CancelButton);
  EXPECT_FALSE(dialog.Execute());
  EXPECT_EQ(dialog.ItemIndex(), 3);

  const auto second = Operate(1, Close::Escape);
  EXPECT_FALSE(dialog.Execute());
  EXPECT_EQ(dialog.ItemIndex(), 1);
}

// An index of -1 or past the options starts at 0. A disabled preselection moves to the first
// enabled option: with 0 and 2 disabled, index 2 moves to 1. When every option is disabled, the
// index stays as set, even -1. ItemIndex after OK equals what was checked on arrival.
TEST(EuRadioDlg, PreselectionSkipsDisabledOptions) {
  struct Case {
    const char* Name;
    int Index;
    std::vector<int> Disabled;
    int Expected;
  };
  const std::vector<Case> cases = {
      {"none selected", -1, {}, 0},
      {"outside the options", 7, {}, 0},
      {"enabled kept", 2, {}, 2},
      {"disabled moves to first enabled", 2, {0, 2}, 1},
      {"none selected, first disabled", -1, {0}, 1},
      {"all disabled: unchanged", 2, {0, 1, 2, 3}, 2},
      {"all disabled, none selected", -1, {0, 1, 2, 3}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TEuRadioDlg dialog;
    dialog.SetItems(Variants);
    dialog.SetItemIndex(c.Index);
    for (int index : c.Disabled)
      dialog.SetItemEnabled(index, false);
    int seen = -2;
    const auto answer = Operate(-1, Close::Ok, &seen);
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(seen, c.Expected);
    EXPECT_EQ(dialog.ItemIndex(), c.Expected);
  }
}

// For four items, indexes 0 to 3 are valid, and 4 or -1 raise EListError. SetItems rebuilds the
// buttons, so index 2 is out of range once there are two items.
TEST(EuRadioDlg, IndexedPropertiesReachTheRadioButtons) {
  TEuRadioDlg dialog;
  dialog.SetItems(Variants);
  EXPECT_EQ(dialog.Items(), Variants);
  EXPECT_EQ(dialog.ItemIndex(), -1);
  EXPECT_TRUE(dialog.GetItemEnabled(3));
  dialog.SetItemEnabled(3, false);
  EXPECT_FALSE(dialog.GetItemEnabled(3));
  EXPECT_FALSE(dialog.GetRadioButton(3)->isEnabled());
  EXPECT_EQ(dialog.GetRadioButton(1)->text(), Variants[1]);
  EXPECT_THROW(dialog.GetRadioButton(4), EListError);
  EXPECT_THROW(dialog.SetItemEnabled(-1, true), EListError);

  dialog.SetItemIndex(1);
  EXPECT_EQ(dialog.ItemIndex(), 1);
  dialog.SetItemIndex(-1);
  EXPECT_EQ(dialog.ItemIndex(), -1);

  // New options replace the old ones, all enabled and none selected.
  dialog.SetItems({QStringLiteral("a"), QStringLiteral("b")});
  EXPECT_EQ(dialog.Items().size(), 2);
  EXPECT_EQ(dialog.ItemIndex(), -1);
  EXPECT_THROW(dialog.GetRadioButton(2), EListError);
}

// BorderIcons reports all three icons, but the bsDialog frame shows only a close button.
// fsStayOnTop and bsNone map to the matching window flags. The form font is Arial 12.
TEST(EuRadioDlg, FrameSettingsStartAsADialog) {
  TEuRadioDlg dialog;
  EXPECT_EQ(dialog.BorderStyle(), bsDialog);
  EXPECT_EQ(dialog.BorderIcons(), TBorderIcons(biSystemMenu) | biMinimize | biMaximize);
  // A dialog frame has a close button but no minimise or maximise button.
  EXPECT_TRUE(dialog.Form()->windowFlags().testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(dialog.Form()->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_EQ(dialog.FormStyle(), fsNormal);
  EXPECT_EQ(dialog.Title(), QString());
  EXPECT_FALSE(dialog.Form()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(dialog.Form()->font().family(), QStringLiteral("Arial"));
  EXPECT_EQ(dialog.Form()->font().pointSize(), 12);
  dialog.SetFormStyle(fsStayOnTop);
  EXPECT_TRUE(dialog.Form()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  dialog.SetBorderStyle(bsNone);
  EXPECT_TRUE(dialog.Form()->windowFlags().testFlag(Qt::FramelessWindowHint));
}

// The message names the class, and the error is a plain Exception.
TEST(EuRadioDlg, NoOptionsRaises) {
  TEuRadioDlg dialog;
  try {
    dialog.Execute();
    ADD_FAILURE() << "no error";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), QStringLiteral("TEuRadioDlg: Não existem itens"));
  }
}

// The group box sits at 20,10. Its width is the widest text plus 90, with a minimum of 220; its
// height is the option count times (font height + 15), plus 15. Buttons are 105 by 35, placed 20
// below the group and aligned to its right edge, with OK starting 220 and Cancel 105 from that
// edge. For two options with a font height of 16: the group is 77 high, the buttons' top is 107,
// and the client is 162 high.
TEST(EuRadioDlg, LayoutFollowsTheWidestOption) {
  struct Case {
    const char* Name;
    QStringList Items;
  };
  const std::vector<Case> cases = {
      {"short options", {QStringLiteral("a"), QStringLiteral("b")}},
      {"long option",
       {QStringLiteral("x"), QStringLiteral("Uma opção muito comprida para caber em 220 pixels"
                                            " de largura no grupo de opções")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TEuRadioDlg dialog;
    dialog.SetItems(c.Items);
    QRect group;
    QRect ok;
    QRect cancel;
    QSize client;
    const auto answer = WhenModal([&](QWidget* modal) {
      group = modal->findChild<QGroupBox*>()->geometry();
      for (QPushButton* button : modal->findChildren<QPushButton*>())
        (button->text() == QStringLiteral("OK") ? ok : cancel) = button->geometry();
      client = modal->size();
      // reject closes the dialog without a choice; only the geometry matters here.
      qobject_cast<QDialog*>(modal)->reject();
    });
    dialog.Execute();

    // The expected sizes are measured with the same form font the dialog laid out with.
    const QFontMetrics metrics(dialog.Form()->font());
    int widest = 0;
    for (const QString& item : c.Items)
      widest = std::max(widest, metrics.horizontalAdvance(item));
    const int height = static_cast<int>(c.Items.size()) * (metrics.height() + 15) + 15;
    EXPECT_EQ(group, QRect(20, 10, std::max(widest + 90, 220), height));
    const int top = 10 + height + 20;
    EXPECT_EQ(ok, QRect(20 + group.width() - 220, top, 105, 35));
    EXPECT_EQ(cancel, QRect(20 + group.width() - 105, top, 105, 35));
    EXPECT_EQ(client, QSize(group.width() + 40, top + 35 + 20));
  }
}

// Without a title the caption is "Opções", and option 1 is checked on arrival. OK on option 3
// writes 3 back. Cancel leaves the index unchanged and shows the given title.
TEST(EuRadioDlg, ClassExecuteByIndex) {
  int index = 1;
  QString caption;
  int seen = -2;
  const auto first = Operate(3, Close::Ok, &seen, &caption);
  EXPECT_TRUE(TEuRadioDlg::ClassExecute(Variants, index));
  EXPECT_EQ(index, 3);
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(caption, QStringLiteral("Opções"));

  const auto second = Operate(0, Close::CancelButton, nullptr, &caption);
  EXPECT_FALSE(TEuRadioDlg::ClassExecute(QStringLiteral("Escolha impressora para imprimir direto"),
                                         Variants, index));
  EXPECT_EQ(index, 3);
  EXPECT_EQ(caption, QStringLiteral("Escolha impressora para imprimir direto"));
}

// The option equal to the value, compared case-sensitively, is checked on arrival; an absent value
// starts on the first option. On OK the chosen item's text is written back; Escape returns false
// and leaves the value untouched.
TEST(EuRadioDlg, ClassExecuteByValue) {
  const QStringList items = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("B")};
  struct Case {
    QString Value;
    int Choice;
    int ExpectedSeen;
    QString Expected;
  };
  const std::vector<Case> cases = {
      {QStringLiteral("b"), -1, 1, QStringLiteral("b")},
      {QStringLiteral("B"), -1, 2, QStringLiteral("B")},  // case-sensitive
      {QStringLiteral("zz"), -1, 0, QStringLiteral("a")},  // absent: the first
      {QStringLiteral("a"), 2, 0, QStringLiteral("B")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Value.toStdString());
    QString value = c.Value;
    int seen = -2;
    const auto answer = Operate(c.Choice, Close::Ok, &seen);
    EXPECT_TRUE(TEuRadioDlg::ClassExecute(QStringLiteral("Valor"), items, value));
    EXPECT_EQ(seen, c.ExpectedSeen);
    EXPECT_EQ(value, c.Expected);
  }

  QString value = QStringLiteral("b");
  const auto escape = Operate(0, Close::Escape);
  EXPECT_FALSE(TEuRadioDlg::ClassExecute(items, value));
  EXPECT_EQ(value, QStringLiteral("b"));
}

TEST(EuRadioDlg, WorksFromAConnectionThread) {
  // The dialog is made, shown and freed from another thread while the GUI
  // thread runs its events; its window lives on the GUI thread.
  bool result = false;
  int index = -1;
  bool formOnGuiThread = false;
  const auto first = Operate(2, Close::Ok);
  RunOnOtherThread([&] {
    TEuRadioDlg dialog;
    // This is checked right after construction, so the form is on the GUI thread from the start,
    // not only while shown.
    formOnGuiThread = dialog.Form()->thread() == qApp->thread();
    dialog.SetItems(Variants);
    result = dialog.Execute();
    index = dialog.ItemIndex();
  });  // freeing the dialog needs the GUI thread too
  EXPECT_TRUE(formOnGuiThread);
  EXPECT_TRUE(result);
  EXPECT_EQ(index, 2);

  // The class method too, with its error coming back to the caller.
  QString error;
  QString value;
  const auto second = Operate(1, Close::Ok);
  RunOnOtherThread([&] {
    result = TEuRadioDlg::ClassExecute(Variants, value);
    try {
      // A temporary dialog with no items raises inside Execute, and the catch on the worker shows
      // the exception reaches this thread.
      TEuRadioDlg().Execute();
    } catch (const Exception& e) {
      error = e.Message();
    }
  });
  EXPECT_TRUE(result);
  EXPECT_EQ(value, Variants[1]);
  EXPECT_EQ(error, QStringLiteral("TEuRadioDlg: Não existem itens"));
}

}  // namespace
