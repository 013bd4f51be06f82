/*
 * Builds and runs a modal list of radio buttons. The constructor creates the window and its
 * controls on the GUI thread, and the destructor frees them there. Each property getter and setter
 * goes through RunOnGuiThread or CallOnGuiThread, so the controls and fields are touched on the
 * GUI thread only. SetItems makes one radio button per item with its index as group id; ItemIndex,
 * SetItemIndex and GetRadioButton rely on the id matching the index in FItems. Execute sizes and
 * centres the window with layoutParts before each show.
 */
#include "EuRadioDlg.h"

#include "EuDialogs.h"
#include "VelBase.h"
#include "VelGuiThread.h"

#include <QButtonGroup>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>

#include <algorithm>

namespace {

// Layout of the dialog, in pixels.
constexpr int GroupLeft = 20;
constexpr int GroupTop = 10;
constexpr int LinePadding = 15;     // added to the text height per option
constexpr int GroupPadding = 15;    // added once to the group's height
constexpr int TextPadding = 90;     // added to the widest option text
constexpr int MinGroupWidth = 220;
constexpr int ButtonWidth = 105;
constexpr int ButtonHeight = 35;
constexpr int ButtonGap = 20;       // between the group and the buttons
constexpr int ClientMargin = 20;    // right of the group, below the buttons
constexpr int RadioLeft = 10;

}  // namespace

TEuRadioDlg::TEuRadioDlg(QObject* AOwner) : QObject(AOwner) {
  // The parts exist from construction on, so every setter can reach them at once.
  RunOnGuiThread([this] { buildParts(); });
}

TEuRadioDlg::~TEuRadioDlg() {
  // The window and its controls belong to the GUI thread and go there.
  QDialog* form = FForm;
  try {
    // Deleting the window frees every control with it, since the group box, button group and
    // buttons all descend from it.
    RunOnGuiThread([form] { delete form; });
  } catch (const Exception&) {
    // Without an application there is no GUI thread left to free them on.
  }
}

void TEuRadioDlg::buildParts() {
  FForm = new QDialog(nullptr);
  FRadioGroup = new QGroupBox(FForm);
  // The button group is exclusive, so at most one item is checked at a time.
  FButtons = new QButtonGroup(FRadioGroup);
  FOkButton = new QPushButton(FForm->style()->standardIcon(QStyle::SP_DialogOkButton),
                              QStringLiteral("OK"), FForm);
  FCancelButton = new QPushButton(FForm->style()->standardIcon(QStyle::SP_DialogCancelButton),
                                  QStringLiteral("Cancelar"), FForm);
  FOkButton->setDefault(true);
  QObject::connect(FOkButton, &QPushButton::clicked, FForm, &QDialog::accept);
  QObject::connect(FCancelButton, &QPushButton::clicked, FForm, &QDialog::reject);

  // The flags are applied once with stay-on-top and once without, and the window is left as
  // fsNormal.
  FFormStyle = fsStayOnTop;
  applyWindowFlags();
  FFormStyle = fsNormal;
  applyWindowFlags();
  FForm->setFont(QFont(QStringLiteral("Arial"), 12));
}

void TEuRadioDlg::applyWindowFlags() {
  // CustomizeWindowHint makes only the hints added below show.
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
  if (FFormStyle == fsStayOnTop)
    flags |= Qt::WindowStaysOnTopHint;
  // A window without frame has no title bar, so none of its buttons.
  if (FBorderStyle == bsNone) {
    FForm->setWindowFlags(flags | Qt::FramelessWindowHint);
    return;
  }
  flags |= Qt::WindowTitleHint;
  if (FBorderStyle == bsToolWindow || FBorderStyle == bsSizeToolWin)
    flags |= Qt::Tool;
  if (FBorderIcons.testFlag(biSystemMenu))
    flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  // Dialog and tool frames have no minimise or maximise button.
  const bool plainFrame = FBorderStyle == bsSingle || FBorderStyle == bsSizeable;
  if (plainFrame && FBorderIcons.testFlag(biMinimize))
    flags |= Qt::WindowMinimizeButtonHint;
  if (plainFrame && FBorderIcons.testFlag(biMaximize))
    flags |= Qt::WindowMaximizeButtonHint;
  if (FBorderIcons.testFlag(biHelp))
    flags |= Qt::WindowContextHelpButtonHint;
  FForm->setWindowFlags(flags);
}

TBorderIcons TEuRadioDlg::BorderIcons() const {
  return CallOnGuiThread([this] { return FBorderIcons; });
}

void TEuRadioDlg::SetBorderIcons(TBorderIcons Value) {
  // Capturing by reference works because RunOnGuiThread returns only after the work has ended.
  RunOnGuiThread([&] {
    FBorderIcons = Value;
    applyWindowFlags();
  });
}

TFormBorderStyle TEuRadioDlg::BorderStyle() const {
  return CallOnGuiThread([this] { return FBorderStyle; });
}

void TEuRadioDlg::SetBorderStyle(TFormBorderStyle Value) {
  RunOnGuiThread([&] {
    FBorderStyle = Value;
    applyWindowFlags();
  });
}

TFormStyle TEuRadioDlg::FormStyle() const {
  return CallOnGuiThread([this] { return FFormStyle; });
}

void TEuRadioDlg::SetFormStyle(TFormStyle Value) {
  RunOnGuiThread([&] {
    FFormStyle = Value;
    applyWindowFlags();
  });
}

QStringList TEuRadioDlg::Items() const {
  return CallOnGuiThread([this] { return FItems; });
}

void TEuRadioDlg::SetItems(const QStringList& Value) {
  RunOnGuiThread([&] {
    // A deleted button leaves the group, so the new ids start again at 0, and after this no item
    // is checked.
    for (QAbstractButton* button : FButtons->buttons())
      delete button;
    FItems = Value;
    for (int i = 0; i < FItems.size(); ++i) {
      auto* button = new QRadioButton(FItems[i], FRadioGroup);
      FButtons->addButton(button, i);
    }
  });
}

int TEuRadioDlg::ItemIndex() const {
  // -1 when no item is checked.
  return CallOnGuiThread([this] { return FButtons->checkedId(); });
}

void TEuRadioDlg::SetItemIndex(int Value) {
  RunOnGuiThread([&] {
    // Any index outside the items, such as -1, clears the check instead.
    if (Value >= 0 && Value < FItems.size()) {
      FButtons->button(Value)->setChecked(true);
      return;
    }
    // An exclusive group never lets its checked button go by itself.
    if (QAbstractButton* checked = FButtons->checkedButton()) {
      // Exclusivity is lifted just long enough to uncheck the button.
      FButtons->setExclusive(false);
      checked->setChecked(false);
      FButtons->setExclusive(true);
    }
  });
}

QString TEuRadioDlg::Title() const {
  return CallOnGuiThread([this] { return FForm->windowTitle(); });
}

void TEuRadioDlg::SetTitle(const QString& Value) {
  RunOnGuiThread([&] { FForm->setWindowTitle(Value); });
}

void TEuRadioDlg::checkIndex(int Index) const {
  // An out-of-range index raises the list index error, which reaches the caller through
  // CallOnGuiThread.
  if (Index < 0 || Index >= FItems.size())
    RaiseListIndexError(Index);
}

bool TEuRadioDlg::GetItemEnabled(int Index) const {
  return CallOnGuiThread([&] { return GetRadioButton(Index)->isEnabled(); });
}

void TEuRadioDlg::SetItemEnabled(int Index, bool Value) {
  RunOnGuiThread([&] { GetRadioButton(Index)->setEnabled(Value); });
}

QRadioButton* TEuRadioDlg::GetRadioButton(int Index) const {
  return CallOnGuiThread([&] {
    // Already on the GUI thread here, the nested call runs directly.
    checkIndex(Index);
    return static_cast<QRadioButton*>(FButtons->button(Index));
  });
}

void TEuRadioDlg::layoutParts() {
  const QFontMetrics metrics(FForm->font());
  // With a text height of 19, lineHeight is 34, and three items make a group 117 high.
  const int lineHeight = metrics.height() + LinePadding;
  int widest = 0;
  for (const QString& item : FItems)
    widest = std::max(widest, metrics.horizontalAdvance(item));

  const int groupHeight = static_cast<int>(FItems.size()) * lineHeight + GroupPadding;
  // A widest text of 150 gives a group 240 wide; 100 gives 190, raised to 220.
  const int groupWidth = std::max(widest + TextPadding, MinGroupWidth);
  FRadioGroup->setGeometry(GroupLeft, GroupTop, groupWidth, groupHeight);
  for (int i = 0; i < FItems.size(); ++i)
    FButtons->button(i)->setGeometry(RadioLeft, GroupPadding / 2 + i * lineHeight,
                                     groupWidth - 2 * RadioLeft, lineHeight);

  // With three items of height 34 and a group 220 wide, buttonTop is 147 and the client area 260
  // by 202.
  const int buttonTop = GroupTop + groupHeight + ButtonGap;
  FOkButton->setGeometry(GroupLeft + groupWidth - 2 * ButtonWidth - 10, buttonTop, ButtonWidth,
                         ButtonHeight);
  FCancelButton->setGeometry(GroupLeft + groupWidth - ButtonWidth, buttonTop, ButtonWidth,
                             ButtonHeight);

  const QSize client(groupWidth + 2 * ClientMargin, buttonTop + ButtonHeight + ClientMargin);
  // Sizeable frames get only a starting size; all others are fixed at it.
  if (FBorderStyle == bsSizeable || FBorderStyle == bsSizeToolWin) {
    FForm->setMinimumSize(0, 0);
    FForm->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    FForm->resize(client);
  } else {
    FForm->setFixedSize(client);
  }
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame(QPoint(0, 0), client);
    frame.moveCenter(screen->availableGeometry().center());
    FForm->move(frame.topLeft());
  }
}

bool TEuRadioDlg::Execute() {
  return CallOnGuiThread([this] {
    // A dialog without items cannot be shown and raises Exception with the class name.
    if (FItems.isEmpty())
      throw Exception(QString::fromLatin1(metaObject()->className()) +
                      QStringLiteral(": Não existem itens"));

    const int index = FButtons->checkedId();
    // A checked item is kept only when enabled; otherwise the first enabled item gets the check.
    // With no enabled item, the check stays as it was, possibly none.
    const bool keep = index >= 0 && FButtons->button(index)->isEnabled();
    if (!keep) {
      for (int i = 0; i < FItems.size(); ++i)
        if (FButtons->button(i)->isEnabled()) {
          FButtons->button(i)->setChecked(true);
          break;
        }
    }

    layoutParts();
    bool accepted = false;
    VelMostrarModal([&] { accepted = FForm->exec() == QDialog::Accepted; });
    return accepted;
  });
}

bool TEuRadioDlg::ClassExecute(const QString& ATitle, const QStringList& AItems, int& AIndex) {
  TEuRadioDlg dialog;
  dialog.SetTitle(ATitle);
  dialog.SetItems(AItems);
  // An index outside the items leaves none checked, so Execute checks the first enabled item.
  dialog.SetItemIndex(AIndex);
  if (!dialog.Execute())
    return false;
  AIndex = dialog.ItemIndex();
  return true;
}

bool TEuRadioDlg::ClassExecute(const QStringList& AItems, int& AIndex) {
  return ClassExecute(QStringLiteral("Opções"), AItems, AIndex);
}

bool TEuRadioDlg::ClassExecute(const QString& ATitle, const QStringList& AItems, QString& AValue) {
  // indexOf gives -1 for a value not in the list, so the first enabled item is preselected.
  int index = static_cast<int>(AItems.indexOf(AValue));
  if (!ClassExecute(ATitle, AItems, index))
    return false;
  // An index outside the items gives an empty value.
  AValue = index >= 0 && index < AItems.size() ? AItems[index] : QString();
  return true;
}

bool TEuRadioDlg::ClassExecute(const QStringList& AItems, QString& AValue) {
  return ClassExecute(QStringLiteral("Opções"), AItems, AValue);
}
