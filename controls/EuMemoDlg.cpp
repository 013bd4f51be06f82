/*
 * Builds the memo dialog's text box and runs the dialog. TEuCaseMemo sends typed and pasted text
 * through insertLimited, which converts it to CharCase and cuts it to MaxLength; other keys go to
 * QPlainTextEdit unchanged. TEuMemoDlg holds only settings and lines. Each Execute builds a fresh
 * window on the GUI thread, copies the settings into it and shows it modally, copying the lines
 * back only on OK.
 */
#include "EuMemoDlg.h"

#include "EuDialogs.h"
#include "VelGuiThread.h"

#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace {

// Layout of the dialog, in pixels.
constexpr int MemoMargin = 10;
constexpr int ButtonWidth = 75;
constexpr int ButtonHeight = 25;

// The lines of a text broken at CR LF, LF or CR; a break at the very end
// makes no empty last line, and an empty text has no lines.
QStringList splitLines(const QString& Text) {
  // "a\r\nb\r" becomes "a\nb\n", splits into "a", "b", "" and loses the empty last; "" splits into
  // one empty line and ends with none.
  QString text = Text;
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
  QStringList lines = text.split(u'\n');
  if (!lines.isEmpty() && lines.last().isEmpty())
    lines.removeLast();
  return lines;
}

}  // namespace

TEuCaseMemo::TEuCaseMemo(QWidget* AParent) : QPlainTextEdit(AParent) {}

QString TEuCaseMemo::cased(const QString& Text) const {
  switch (FCharCase) {
    case ecUpperCase:
      return Text.toUpper();
    case ecLowerCase:
      return Text.toLower();
    // ecNormal leaves the text as it is.
    case ecNormal:
      break;
  }
  return Text;
}

void TEuCaseMemo::SetCharCase(TEditCharCase Value) {
  FCharCase = Value;
  // Going back to ecNormal leaves the text in its converted case.
  if (Value != ecNormal)
    setPlainText(cased(toPlainText()));
}

QStringList TEuCaseMemo::Lines() const { return splitLines(toPlainText()); }

// MaxLength is not applied to lines set this way.
void TEuCaseMemo::SetLines(const QStringList& Value) { setPlainText(cased(Value.join(u'\n'))); }

void TEuCaseMemo::insertLimited(const QString& Text) {
  QString text = cased(Text);
  if (FMaxLength > 0) {
    // The selection will be replaced, so its length counts as room: with a limit of 10, a text of
    // 8 and a selection of 3, five characters fit.
    const qsizetype room = FMaxLength - toPlainText().size() + textCursor().selectedText().size();
    // A text already at or over the limit gives no room, and nothing is inserted.
    text.truncate(std::max<qsizetype>(room, 0));
  }
  if (!text.isEmpty())
    insertPlainText(text);
}

void TEuCaseMemo::keyPressEvent(QKeyEvent* Event) {
  const QString text = Event->text();
  // Control characters (Enter, Backspace, Tab) and DEL go to the base class, so editing keys keep
  // working.
  const bool printable = !text.isEmpty() && text[0].unicode() >= 0x20 && text[0] != QChar(0x7F);
  if (!printable || isReadOnly() || (FCharCase == ecNormal && FMaxLength == 0)) {
    QPlainTextEdit::keyPressEvent(Event);
    return;
  }
  insertLimited(text);
  Event->accept();
}

void TEuCaseMemo::insertFromMimeData(const QMimeData* Source) {
  // A drop or paste without text inserts nothing; text arrives plain and passes the same case and
  // limit.
  if (Source->hasText())
    insertLimited(Source->text());
}

TEuMemoDlg::TEuMemoDlg(QObject* AOwner) : QObject(AOwner) {}

bool TEuMemoDlg::Execute() {
  return CallOnGuiThread([this] {
    QDialog form;
    form.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    form.setWindowTitle(FTitle);
    // The fixed size is the whole window's, and the client sizes below are read back from it.
    form.setFixedSize(FWidth, FHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      QRect frame(QPoint(0, 0), form.size());
      frame.moveCenter(screen->availableGeometry().center());
      form.move(frame.topLeft());
    }
    const int clientWidth = form.width();
    const int clientHeight = form.height();

    // The memo and both buttons are children of form and end with it when the lambda returns.
    auto* memo = new TEuCaseMemo(&form);
    memo->setFont(QFont(QStringLiteral("Courier New"), 10));
    memo->SetMaxLength(FMaxLength);
    memo->setReadOnly(FReadOnly);
    memo->setHorizontalScrollBarPolicy(FScrollBars == ssHorizontal || FScrollBars == ssBoth
                                           ? Qt::ScrollBarAlwaysOn
                                           : Qt::ScrollBarAlwaysOff);
    memo->setVerticalScrollBarPolicy(FScrollBars == ssVertical || FScrollBars == ssBoth
                                         ? Qt::ScrollBarAlwaysOn
                                         : Qt::ScrollBarAlwaysOff);
    // The case is set before the lines, so the lines arrive already converted.
    memo->SetCharCase(FCharCase);
    memo->SetLines(FLines);
    // The box always wraps its words, whatever WordWrap says.
    memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);

    auto* ok = new QPushButton(form.style()->standardIcon(QStyle::SP_DialogOkButton),
                               QStringLiteral("OK"), &form);
    auto* cancel = new QPushButton(form.style()->standardIcon(QStyle::SP_DialogCancelButton),
                                   QStringLiteral("Cancelar"), &form);
    const int buttonTop = clientHeight - ButtonHeight - 10;
    // With width 600 and height 300, OK sits at x 435 and Cancel at x 515, both at y 265.
    ok->setGeometry(clientWidth - 2 * ButtonWidth - 15, buttonTop, ButtonWidth, ButtonHeight);
    cancel->setGeometry(clientWidth - ButtonWidth - 10, buttonTop, ButtonWidth, ButtonHeight);
    QObject::connect(ok, &QPushButton::clicked, &form, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &form, &QDialog::reject);
    // With height 300 the memo is 245 high from y 10, leaving 30 pixels plus a button's height
    // below it.
    memo->setGeometry(MemoMargin, MemoMargin, clientWidth - 2 * MemoMargin,
                      clientHeight - ButtonHeight - 30);

    bool accepted = false;
    VelMostrarModal([&] { accepted = form.exec() == QDialog::Accepted; });
    if (!accepted)
      return false;
    // The lines are read before form is destroyed; Cancel, Escape and the close button leave
    // FLines untouched.
    FLines = memo->Lines();
    return true;
  });
}

bool TEuMemoDlg::ClassExecute(const QString& ATitle, QString& AText) {
  TEuMemoDlg dialog;
  dialog.SetTitle(ATitle);
  dialog.SetLines(splitLines(AText));
  if (!dialog.Execute())
    return false;
  QString text;
  for (const QString& line : dialog.Lines())
    text += line + QStringLiteral("\r\n");
  AText = text;
  return true;
}
