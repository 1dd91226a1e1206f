/*
 * Shows the host's message boxes, wait windows, notices and form models as Qt widgets. A box is
 * built by buildMessageBox, run by QtUi::messageBox or drawn by renderMessageBox, and its result
 * is turned back into an Answer by answerFor. Forms are rendered by a FormView and recorded in the
 * forms_ stack, from which forms() and activeForm() answer. No widget may be made before
 * ensureApplication() has run, so the QtUi and QtWaitWindow constructors and buildMessageBox call
 * it first.
 */
#include "host/ui/qt/qt_ui.h"

#include <stdexcept>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace host::ui::qt {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The host writes line breaks as CR LF.
QString boxText(const std::string& s) {
  QString t = qs(s);
  t.replace("\r\n", "\n");
  t.replace('\r', '\n');
  return t;
}

// TimedOut belongs to no button and gives NoButton, which adds nothing when it is or-ed into a
// set. answerFor uses the same mapping in the other direction, so two answers must not share a
// button.
QMessageBox::StandardButton standardButton(Answer a) {
  switch (a) {
    case Answer::Ok: return QMessageBox::Ok;
    case Answer::Cancel: return QMessageBox::Cancel;
    case Answer::Abort: return QMessageBox::Abort;
    case Answer::Retry: return QMessageBox::Retry;
    case Answer::Ignore: return QMessageBox::Ignore;
    case Answer::Yes: return QMessageBox::Yes;
    case Answer::No: return QMessageBox::No;
    case Answer::TimedOut: break;
  }
  return QMessageBox::NoButton;
}

QMessageBox::Icon qtIcon(Icon i) {
  switch (i) {
    case Icon::Stop: return QMessageBox::Critical;
    case Icon::Question: return QMessageBox::Question;
    case Icon::Exclamation: return QMessageBox::Warning;
    case Icon::Information: return QMessageBox::Information;
    case Icon::None: break;
  }
  return QMessageBox::NoIcon;
}

// Closes a transient message at the first key press or mouse click.
class CloseOnInput : public QObject {
 public:
  explicit CloseOnInput(QDialog& dlg) : dlg_(dlg) {}
  // Returning true swallows the press that closes the message, so the watched widget does not
  // handle it as well.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::MouseButtonPress) {
      dlg_.accept();
      return true;
    }
    return false;
  }

 private:
  QDialog& dlg_;
};

}  // namespace

void ensureApplication() {
  if (QCoreApplication::instance()) {
    // Widgets need a QApplication; a plain QCoreApplication or QGuiApplication cannot be upgraded
    // once it exists, hence the exception.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
      throw std::logic_error("The Qt UI needs a QApplication, and another kind of application runs");
    return;
  }
  // QApplication keeps references to argc and argv for as long as it lives, so they are static and
  // not locals of this call.
  static int argc = 1;
  static char name[] = "brandmod";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
}

// ---- Message boxes ---------------------------------------------------------

std::unique_ptr<QMessageBox> buildMessageBox(const MessageBox& box) {
  ensureApplication();
  auto mb = std::make_unique<QMessageBox>();
  mb->setIcon(qtIcon(box.icon));
  mb->setWindowTitle(qs(box.title));
  mb->setText(boxText(box.text));
  QMessageBox::StandardButtons buttons;
  for (Answer a : answersOf(box.buttons)) buttons |= standardButton(a);
  mb->setStandardButtons(buttons);
  mb->setDefaultButton(standardButton(defaultAnswer(box)));
  auto offered = answersOf(box.buttons);
  // Esc and the window's close button need a button to stand for. Cancel takes that part when
  // offered, and Ok when it is alone; for the other sets Qt's own detection decides.
  if (std::find(offered.begin(), offered.end(), Answer::Cancel) != offered.end())
    mb->setEscapeButton(QMessageBox::Cancel);
  else if (box.buttons == Buttons::Ok)
    mb->setEscapeButton(QMessageBox::Ok);
  return mb;
}

// Compares standard buttons rather than pointers or captions, so it works for a box made by
// buildMessageBox with the same button set. With no clicked button it falls back to Cancel if
// offered, otherwise to the first answer: YesNo gives Yes, AbortRetryIgnore gives Abort.
Answer answerFor(const QMessageBox& mb, const MessageBox& box) {
  auto offered = answersOf(box.buttons);
  if (QAbstractButton* clicked = mb.clickedButton()) {
    auto sb = mb.standardButton(clicked);
    for (Answer a : offered)
      if (standardButton(a) == sb) return a;
  }
  // Closed without a button: as Esc does in the host.
  if (std::find(offered.begin(), offered.end(), Answer::Cancel) != offered.end()) return Answer::Cancel;
  return offered.front();
}

QImage renderMessageBox(const MessageBox& box) {
  auto mb = buildMessageBox(box);
  // Must be set before show(): the box is then laid out and polished as a shown window without
  // reaching the screen. The events processed next let that layout finish before the grab.
  mb->setAttribute(Qt::WA_DontShowOnScreen, true);
  mb->show();
  QCoreApplication::processEvents();
  QImage img = mb->grab().toImage();
  mb->hide();
  return img;
}

// ---- Wait window -----------------------------------------------------------

struct QtWaitWindow::Impl {
  std::unique_ptr<QFrame> frame;
  QLabel* label = nullptr;

  void paintNow() {
    // The size must be settled before the move, since centring subtracts half of it: a frame of
    // 200 by 50 goes 100 left of and 25 above the screen's centre.
    frame->adjustSize();
    if (QScreen* s = frame->screen()) {
      QRect r = s->availableGeometry();
      frame->move(r.center() - QPoint(frame->width() / 2, frame->height() / 2));
    }
    if (frame->isVisible()) {
      frame->raise();
      frame->repaint();
    }
    // The caller is usually in the middle of work and not in an event loop, so painting is pushed
    // through here. User input is held back so that a click cannot start other code inside that
    // work.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
};

QtWaitWindow::QtWaitWindow(const std::string& text) : d_(std::make_unique<Impl>()) {
  ensureApplication();
  d_->frame = std::make_unique<QFrame>(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                                    Qt::WindowDoesNotAcceptFocus);
  d_->frame->setObjectName("waitWindow");
  d_->frame->setAttribute(Qt::WA_ShowWithoutActivating);
  d_->frame->setFrameShape(QFrame::Box);
  d_->frame->setAutoFillBackground(true);
  auto* lay = new QVBoxLayout(d_->frame.get());
  lay->setContentsMargins(16, 10, 16, 10);
  // The frame owns the label, so the raw pointer in Impl is good for as long as the frame lives.
  d_->label = new QLabel(qs(text), d_->frame.get());
  d_->label->setObjectName("lblCekejte");
  lay->addWidget(d_->label);
}

QtWaitWindow::~QtWaitWindow() {
  if (d_->frame) d_->frame->hide();
  // Lets the hiding take effect at once, even if the caller goes on working without returning to
  // an event loop.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void QtWaitWindow::setText(const std::string& text) {
  // Also works before show(): the frame is resized and centred for the new text but not raised or
  // painted.
  d_->label->setText(qs(text));
  d_->paintNow();
}

void QtWaitWindow::show() {
  d_->frame->show();
  d_->paintNow();
}

bool QtWaitWindow::visible() const { return d_->frame->isVisible(); }

QWidget& QtWaitWindow::widget() const { return *d_->frame; }

std::string QtWaitWindow::text() const { return d_->label->text().toStdString(); }

// ---- QtUi ------------------------------------------------------------------

QtUi::QtUi() { ensureApplication(); }

QtUi::~QtUi() = default;

Answer QtUi::messageBox(const MessageBox& box) {
  auto mb = buildMessageBox(box);
  bool timedOut = false;
  if (box.timeout.count() > 0) {
    QMessageBox* raw = mb.get();
    // The box is the timer's context object, so the timer is dropped when the box is destroyed and
    // cannot write to timedOut after this function has returned.
    QTimer::singleShot(box.timeout, raw, [raw, &timedOut] {
      timedOut = true;
      raw->done(0);
    });
  }
  mb->exec();
  // The flag is asked first, because done(0) leaves no clicked button and answerFor would take
  // that for a box closed by the user.
  return timedOut ? Answer::TimedOut : answerFor(*mb, box);
}

std::unique_ptr<WaitWindow> QtUi::waitWindow(const std::string& text) { return std::make_unique<QtWaitWindow>(text); }

void QtUi::notice(const std::string& text) {
  QDialog dlg(nullptr, Qt::Tool | Qt::FramelessWindowHint);
  auto* lay = new QVBoxLayout(&dlg);
  lay->setContentsMargins(16, 10, 16, 10);
  lay->addWidget(new QLabel(boxText(text), &dlg));
  // Declared after dlg, so it is destroyed first, and Qt removes a destroyed filter from the
  // objects it watched.
  CloseOnInput closer(dlg);
  dlg.installEventFilter(&closer);
  // A click over the text arrives at the label first, so the children are watched as well as the
  // dialog.
  for (QObject* child : dlg.children()) child->installEventFilter(&closer);
  dlg.exec();
}

void QtUi::showModal(Form& form) {
  // exists() is asked after init() because the form may be gone even when init() returned true.
  if (!form.init() || !form.exists()) return;
  form.Visible = true;
  // Held until the function returns. The view is declared later and so is destroyed before it.
  auto shown = forms_.pushModal(form);
  FormView view(form);
  view.exec();
}

void QtUi::show(Form& form) {
  if (!form.init() || !form.exists()) return;
  forms_.dropModeless(form);  // an earlier view of the form goes before the new one comes
  form.Visible = true;
  auto view = std::make_shared<FormView>(form);
  view->dialog().setModal(false);
  view->dialog().show();
  form.activate();
  // Comes after activate(), so that whatever the activation changed in the model reaches the
  // widgets too.
  view->sync();
  forms_.addModeless(form, std::move(view));
}

std::vector<Form*> QtUi::forms() const { return forms_.forms(); }

Form* QtUi::activeForm() const { return forms_.active(); }

ScreenSize QtUi::screenSize() const {
  QScreen* s = QGuiApplication::primaryScreen();
  // Without a primary screen the caller gets a default-constructed ScreenSize.
  if (!s) return {};
  return {s->size().width(), s->size().height()};
}

}  // namespace host::ui::qt
