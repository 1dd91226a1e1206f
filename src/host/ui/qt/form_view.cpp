// FormView: the generic renderer of form models into Qt widgets.
#include <algorithm>
#include <functional>
#include <optional>
#include <unordered_map>

#include <QAbstractTableModel>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFrame>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "host/ui/format.h"
#include "host/ui/qt/qt_ui.h"

namespace host::ui::qt {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The host marks a hot key with "\<": "\<Uložit" shows as "&Uložit" on a button.
QString hotKeyText(const std::string& caption, bool keepMark) {
  QString t = qs(caption);
  t.replace("&", "&&");
  t.replace("\\<", keepMark ? "&" : "");
  return t;
}

QColor color(const Rgb& c) { return QColor(c.r, c.g, c.b); }

Qt::Alignment alignment(Align a, bool numeric = false) {
  switch (a) {
    case Align::Left: return Qt::AlignLeft | Qt::AlignVCenter;
    case Align::Right: return Qt::AlignRight | Qt::AlignVCenter;
    case Align::Center: return Qt::AlignCenter;
    case Align::Auto: break;
  }
  return (numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
}

// The host's key for a Qt key event; nothing for keys it has no code for.
std::optional<Key> hostKey(const QKeyEvent& e) {
  int shift = 0;
  if (e.modifiers() & Qt::ShiftModifier) shift |= Key::kShift;
  if (e.modifiers() & Qt::ControlModifier) shift |= Key::kCtrl;
  if (e.modifiers() & Qt::AltModifier) shift |= Key::kAlt;
  auto with = [&](Key k) { return Key{k.code, shift}; };
  int key = e.key();
  switch (key) {
    case Qt::Key_Escape: return with(Key::esc());
    case Qt::Key_Return:
    case Qt::Key_Enter: return with(Key::enter());
    case Qt::Key_Tab: return with(Key::tab());
    case Qt::Key_Backtab: return Key::backTab();
    case Qt::Key_Space: return with(Key::space());
    case Qt::Key_Up: return with(Key::up());
    case Qt::Key_Down: return with(Key::down());
    case Qt::Key_Left: return with(Key::left());
    case Qt::Key_Right: return with(Key::right());
    case Qt::Key_PageUp: return with(Key::pageUp());
    case Qt::Key_PageDown: return with(Key::pageDown());
    case Qt::Key_Home: return with(Key::home());
    case Qt::Key_End: return with(Key::end());
    case Qt::Key_Delete: return with(Key::del());
    case Qt::Key_Backspace: return with(Key::backspace());
    default: break;
  }
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return with(Key::f(key - Qt::Key_F1 + 1));
  if ((shift & Key::kCtrl) && key >= Qt::Key_A && key <= Qt::Key_Z)
    return Key{key - Qt::Key_A + 1, shift};
  if (shift & (Key::kCtrl | Key::kAlt)) return std::nullopt;
  QString t = e.text();
  if (t.size() == 1 && t[0].unicode() >= 32 && t[0].unicode() < 256) return Key{t[0].unicode(), shift};
  return std::nullopt;
}

// The rows of a grid model for a QTableView.
class GridModel : public QAbstractTableModel {
 public:
  GridModel(Grid& grid, std::function<void(std::function<void()>)> act)
      : grid_(grid), act_(std::move(act)) {}

  // Reads the grid again; true when anything changed.
  bool reload() {
    Grid::Rows next = grid_.rows();
    std::vector<std::string> heads;
    for (int c = 1; c <= grid_.columnCount(); ++c) heads.push_back(grid_.column(c).Header1.Caption);
    if (next == rows_ && heads == heads_) return false;
    beginResetModel();
    rows_ = std::move(next);
    heads_ = std::move(heads);
    endResetModel();
    return true;
  }
  const Grid::Rows& rows() const { return rows_; }

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows_.cells.size());
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(heads_.size());
  }

  QVariant data(const QModelIndex& index, int role) const override {
    const Grid::Cell* cell = cellAt(index);
    if (!cell) return {};
    Column& col = grid_.column(index.column() + 1);
    bool check = col.Kind == Column::CellKind::CheckBox;
    switch (role) {
      case Qt::DisplayRole:
      case Qt::EditRole: return check ? QVariant() : QVariant(qs(cell->text));
      case Qt::CheckStateRole: {
        if (!check) return {};
        const db::Value& v = cell->value;
        bool on = v.type() == db::Type::Logical ? v.logical() : v.isNumeric() && v.number() != 0;
        return on ? Qt::Checked : Qt::Unchecked;
      }
      case Qt::BackgroundRole:
        if (cell->back) return QBrush(color(*cell->back));
        if (col.BackColor) return QBrush(color(*col.BackColor));
        return {};
      case Qt::ForegroundRole:
        if (cell->fore) return QBrush(color(*cell->fore));
        if (col.ForeColor) return QBrush(color(*col.ForeColor));
        return {};
      case Qt::TextAlignmentRole:
        return QVariant::fromValue(check ? Qt::Alignment(Qt::AlignCenter) : alignment(col.Alignment, cell->value.isNumeric()));
      default: return {};
    }
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation == Qt::Vertical) {
      if (role == Qt::DisplayRole) return section + 1 == rows_.active ? QString::fromUtf8("\u25B6") : QString();
      return {};
    }
    if (section < 0 || section >= static_cast<int>(heads_.size())) return {};
    const Column::HeaderProps& h = grid_.column(section + 1).Header1;
    switch (role) {
      case Qt::DisplayRole: return qs(h.Caption);
      case Qt::TextAlignmentRole: return QVariant::fromValue(alignment(h.Alignment));
      case Qt::FontRole: {
        QFont f;
        f.setBold(h.FontBold);
        return f;
      }
      case Qt::ForegroundRole: return h.ForeColor ? QVariant(QBrush(color(*h.ForeColor))) : QVariant();
      case Qt::BackgroundRole: return h.BackColor ? QVariant(QBrush(color(*h.BackColor))) : QVariant();
      default: return {};
    }
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    if (!cellAt(index)) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    Column& col = grid_.column(index.column() + 1);
    if (col.editable()) f |= col.Kind == Column::CellKind::CheckBox ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return f;
  }

  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    if (!cellAt(index)) return false;
    int row = index.row() + 1, col = index.column() + 1;
    if (role == Qt::CheckStateRole) {
      act_([this, row, col] { grid_.toggleCell(row, col); });
      return true;
    }
    if (role == Qt::EditRole) {
      std::string text = value.toString().toStdString();
      act_([this, row, col, text] { grid_.setCell(row, col, db::Value(text)); });
      return true;
    }
    return false;
  }

 private:
  const Grid::Cell* cellAt(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.cells.size())) return nullptr;
    const auto& row = rows_.cells[static_cast<std::size_t>(index.row())];
    if (index.column() >= static_cast<int>(row.size()) || index.column() >= grid_.columnCount()) return nullptr;
    return &row[static_cast<std::size_t>(index.column())];
  }

  Grid& grid_;
  std::function<void(std::function<void()>)> act_;
  Grid::Rows rows_;
  std::vector<std::string> heads_;
};

// The form's dialog: the close box asks the model; Esc is the model's too.
class FormDialog : public QDialog {
 public:
  FormDialog(QWidget* parent, std::function<bool()> closeBox) : QDialog(parent), closeBox_(std::move(closeBox)) {}
  void finish() {
    finishing_ = true;
    done(0);
    finishing_ = false;
  }
  void reject() override {
    if (finishing_) QDialog::reject();
  }

 protected:
  void closeEvent(QCloseEvent* e) override {
    if (finishing_ || closeBox_()) e->accept();
    else e->ignore();
  }

 private:
  std::function<bool()> closeBox_;
  bool finishing_ = false;
};

// A month calendar for the date control's button.
std::optional<db::Date> pickDate(QWidget* parent, db::Date current) {
  QDialog dlg(parent, Qt::Popup);
  auto* lay = new QVBoxLayout(&dlg);
  lay->setContentsMargins(0, 0, 0, 0);
  auto* cal = new QCalendarWidget(&dlg);
  lay->addWidget(cal);
  if (!current.isEmpty()) cal->setSelectedDate(QDate(current.year(), current.month(), current.day()));
  std::optional<db::Date> chosen;
  QObject::connect(cal, &QCalendarWidget::activated, &dlg, [&](QDate d) {
    chosen = db::Date::ymd(d.year(), d.month(), d.day());
    dlg.accept();
  });
  QObject::connect(cal, &QCalendarWidget::clicked, &dlg, [&](QDate d) {
    chosen = db::Date::ymd(d.year(), d.month(), d.day());
    dlg.accept();
  });
  if (parent) dlg.move(parent->mapToGlobal(QPoint(0, parent->height())));
  dlg.exec();
  return chosen;
}

}  // namespace

struct FormView::Impl : public QObject {
  Form& form;
  std::weak_ptr<const void> alive;  // the form object still lives
  std::unique_ptr<FormDialog> dialog;
  QWidget* body = nullptr;  // holds the controls' widgets
  struct Binding {
    Control* control;
    QWidget* widget;
    std::function<void()> sync;
  };
  std::vector<Binding> bindings;
  std::unordered_map<const Control*, QWidget*> widgets;
  std::vector<std::pair<const Control*, std::string>> built;  // the tree the widgets were made for
  std::vector<GridModel*> gridModels;
  bool syncing = false;
  bool syncQueued = false;
  int depth = 0;       // user actions in progress
  int generation = 0;  // grows with every build: queued actions of older widgets are dropped
  std::shared_ptr<const void> listening;  // the form's change notices

  explicit Impl(Form& f, QWidget* parent) : form(f), alive(f.lifeToken()) {
    dialog = std::make_unique<FormDialog>(parent, [this] {
      bool closed = false;
      act([&] { closed = form.closeBox(); }, false);
      return closed || !form.exists() || !form.Visible;
    });
    dialog->setObjectName(qs(form.name().empty() ? std::string("form") : form.name()));
    qApp->installEventFilter(this);
    build();
    listening = form.onChange([this](Form::Change what) { modelChanged(what); });
  }
  ~Impl() override {
    qApp->removeEventFilter(this);
    if (alive.expired()) return;  // the form went first: its controls are gone
    for (auto& b : bindings)
      if (auto* dc = dynamic_cast<DateControl*>(b.control)) dc->Chooser = nullptr;
  }

  // ---- Actions ----

  // Runs a user action on the model, then brings the widgets up to date and
  // ends the dialog when the form is gone. Queued: after the current Qt
  // event (for actions that come from inside an item view).
  void act(std::function<void()> fn, bool queued = false) {
    if (syncing) return;
    if (alive.expired()) {
      dialog->finish();
      return;
    }
    if (queued) {
      QTimer::singleShot(0, dialog.get(), [this, gen = generation, fn = std::move(fn)] {
        if (gen == generation) act(fn, false);
      });
      return;
    }
    ++depth;
    try {
      fn();
    } catch (const std::exception& e) {
      QMessageBox::critical(dialog.get(), QString(), qs(e.what()));
    }
    --depth;
    if (depth == 0) afterAction();
  }

  void afterAction() {
    if (!form.exists() || !form.Visible) {
      dialog->finish();
      return;
    }
    sync();
  }

  // Code changed the form outside this view's user actions (a modeless form
  // hidden from another one, controls added by a timer of the program): the
  // dialog ends with the form, and the widgets follow its content once the
  // current Qt event is done. An action of this view brings them up to date
  // when it ends.
  void modelChanged(Form::Change what) {
    if (depth > 0 || syncing) return;
    if (what != Form::Change::Content) {
      if (dialog->isVisible()) dialog->finish();
      return;
    }
    if (syncQueued) return;
    syncQueued = true;
    QTimer::singleShot(0, dialog.get(), [this] {
      syncQueued = false;
      if (!alive.expired() && form.exists() && form.Visible) sync();
    });
  }

  Control* controlOf(QObject* o) const {
    for (auto& b : bindings)
      if (b.widget == o && !dynamic_cast<Column*>(b.control) && !dynamic_cast<Page*>(b.control)) return b.control;
    return nullptr;
  }

  bool inDialog(QObject* o) const {
    auto* w = qobject_cast<QWidget*>(o);
    return w && (w == dialog.get() || dialog->isAncestorOf(w));
  }

  bool eventFilter(QObject* obj, QEvent* ev) override {
    if (syncing || alive.expired()) return false;
    if (ev->type() == QEvent::KeyPress) {
      QWidget* focus = QApplication::focusWidget();
      if (obj != (focus ? focus : static_cast<QWidget*>(dialog.get())) || !inDialog(obj)) return false;
      // Keys inside an item view's cell editor are the editor's.
      for (QWidget* w = qobject_cast<QWidget*>(obj); w && w != dialog.get(); w = w->parentWidget())
        if (w != obj && qobject_cast<QAbstractItemView*>(w)) return false;
      auto key = hostKey(*static_cast<QKeyEvent*>(ev));
      if (!key) return false;
      bool used = false;
      act([&] { used = form.pressKey(*key); });
      return used || key->isEsc();
    }
    if (ev->type() == QEvent::FocusIn && inDialog(obj)) {
      auto reason = static_cast<QFocusEvent*>(ev)->reason();
      if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason) return false;
      Control* c = controlOf(obj);
      if (!c || c == form.activeControl() || !c->focusable()) return false;
      bool moved = false;
      act([&] { moved = form.moveFocus(*c); });
      if (!moved) QTimer::singleShot(0, dialog.get(), [this] { focusActive(); });
    }
    return false;
  }

  void focusActive() {
    Control* a = form.activeControl();
    auto it = a ? widgets.find(a) : widgets.end();
    if (it == widgets.end()) return;
    QWidget* w = it->second;
    if (QApplication::focusWidget() != w && !w->isAncestorOf(QApplication::focusWidget()) && w->isVisible())
      w->setFocus(Qt::OtherFocusReason);
  }

  // ---- Building ----

  std::vector<std::pair<const Control*, std::string>> treeOf() const {
    std::vector<std::pair<const Control*, std::string>> out;
    for (Control* c : form.allControls()) out.emplace_back(c, c->path() + ":" + c->className());
    return out;
  }

  void build() {
    syncing = true;
    bindings.clear();
    widgets.clear();
    gridModels.clear();
    ++generation;
    if (body) {
      // The action that changed the tree may come from one of these widgets.
      body->hide();
      body->deleteLater();
    }
    body = new QWidget(dialog.get());
    body->setObjectName("body");
    dialog->setWindowTitle(qs(form.Caption));
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (form.ControlBox) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (form.MinButton) flags |= Qt::WindowMinimizeButtonHint;
    if (form.MaxButton && form.BorderStyle == 3) flags |= Qt::WindowMaximizeButtonHint;
    if (dialog->windowFlags() != flags) dialog->setWindowFlags(flags);  // (hides a shown window)
    if (!form.Icon.empty() && QFileInfo::exists(qs(form.Icon))) dialog->setWindowIcon(QIcon(qs(form.Icon)));
    for (Control* c : form.children()) buildControl(*c, body);
    built = treeOf();
    syncing = false;
    sizeDialog();
    body->show();  // made after the dialog came up, it is not shown with it
  }

  void sizeDialog() {
    QSize size(form.Width, form.Height);
    if (size.width() <= 0 || size.height() <= 0) {
      QRect all;
      for (QWidget* w : body->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) all |= w->geometry();
      size = QSize(std::max(form.Width, all.right() + 12), std::max(form.Height, all.bottom() + 12));
    }
    body->setGeometry(0, 0, size.width(), size.height());
    if (form.BorderStyle == 3) {
      dialog->setMinimumSize(0, 0);
      dialog->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
      dialog->resize(size);
    } else {
      dialog->setFixedSize(size);
    }
    if (form.AutoCenter) {
      if (QScreen* s = dialog->screen()) {
        QRect r = s->availableGeometry();
        dialog->move(r.center() - QPoint(size.width() / 2, size.height() / 2));
      }
    } else if (form.Left || form.Top) {
      dialog->move(form.Left, form.Top);
    }
  }

  void bind(Control& c, QWidget* w, std::function<void()> ownSync) {
    w->setObjectName(qs(c.path()));
    widgets[&c] = w;
    bool isPage = dynamic_cast<Page*>(&c) != nullptr;
    bindings.push_back({&c, w, [this, &c, w, isPage, ownSync = std::move(ownSync)] {
                          if (!isPage) {
                            place(c, *w);
                            w->setVisible(c.Visible);
                          }
                          w->setEnabled(c.Enabled);
                          w->setToolTip(qs(c.ToolTipText));
                          if (!c.FontName.empty() || c.FontSize > 0 || c.FontBold || c.FontItalic) {
                            QFont f = w->font();
                            if (!c.FontName.empty()) f.setFamily(qs(c.FontName));
                            if (c.FontSize > 0) f.setPointSize(c.FontSize);
                            f.setBold(c.FontBold);
                            f.setItalic(c.FontItalic);
                            w->setFont(f);
                          }
                          if (c.ForeColor || c.BackColor) {
                            QPalette p = w->palette();
                            if (c.ForeColor)
                              for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
                                p.setColor(role, color(*c.ForeColor));
                            if (c.BackColor) {
                              for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
                                p.setColor(role, color(*c.BackColor));
                              w->setAutoFillBackground(true);
                            }
                            w->setPalette(p);
                          }
                          if (ownSync) ownSync();
                        }});
  }

  static void place(const Control& c, QWidget& w) {
    QSize hint = w.sizeHint();
    int width = c.Width > 0 ? c.Width : std::max(hint.width(), 10);
    int height = c.Height > 0 ? c.Height : std::max(hint.height(), 10);
    QRect r(c.Left, c.Top, width, height);
    if (w.geometry() != r) w.setGeometry(r);
  }

  void buildControl(Control& c, QWidget* parent) {
    if (auto* x = dynamic_cast<Label*>(&c)) return buildLabel(*x, parent);
    if (auto* x = dynamic_cast<Image*>(&c)) return buildImage(*x, parent);
    if (auto* x = dynamic_cast<TextBox*>(&c)) return buildTextBox(*x, parent);
    if (auto* x = dynamic_cast<EditBox*>(&c)) return buildEditBox(*x, parent);
    if (auto* x = dynamic_cast<CommandButton*>(&c)) return buildButton(*x, parent);
    if (auto* x = dynamic_cast<CheckBox*>(&c)) return buildCheckBox(*x, parent);
    if (auto* x = dynamic_cast<OptionGroup*>(&c)) return buildOptionGroup(*x, parent);
    if (auto* x = dynamic_cast<ComboBox*>(&c)) return buildComboBox(*x, parent);
    if (auto* x = dynamic_cast<PageFrame*>(&c)) return buildPageFrame(*x, parent);
    if (auto* x = dynamic_cast<Grid*>(&c)) return buildGrid(*x, parent);
    if (auto* x = dynamic_cast<Container*>(&c)) return buildContainer(*x, parent);
    // A control of a kind the renderer does not know: an empty frame holds its place.
    auto* w = new QFrame(parent);
    bind(c, w, {});
  }

  void buildContainer(Container& c, QWidget* parent) {
    auto* w = new QFrame(parent);
    w->setFrameShape(c.BorderWidth > 0 ? QFrame::Box : QFrame::NoFrame);
    bind(c, w, {});
    if (auto* dc = dynamic_cast<DateControl*>(&c)) {
      dc->Chooser = [w](db::Date current) { return pickDate(w, current); };
    }
    for (Control* ch : c.children()) buildControl(*ch, w);
  }

  void buildLabel(Label& l, QWidget* parent) {
    auto* w = new QLabel(parent);
    bind(l, w, [&l, w] {
      w->setText(hotKeyText(l.Caption, false));
      w->setWordWrap(l.WordWrap);
      w->setAlignment(alignment(l.Alignment) | (l.WordWrap ? Qt::AlignTop : Qt::AlignVCenter));
    });
  }

  void buildImage(Image& im, QWidget* parent) {
    auto* w = new QLabel(parent);
    w->setMinimumSize(8, 8);
    bind(im, w, [&im, w] {
      QString file = qs(im.Picture);
      if (!file.isEmpty() && QFileInfo::exists(file)) {
        QPixmap p(file);
        w->setPixmap(im.Stretch && im.Width > 0 && im.Height > 0 ? p.scaled(im.Width, im.Height) : p);
        w->setFrameShape(QFrame::NoFrame);
      } else {
        w->setFrameShape(QFrame::StyledPanel);
      }
    });
  }

  void buildTextBox(TextBox& tb, QWidget* parent) {
    auto* w = new QLineEdit(parent);
    auto shown = std::make_shared<db::Value>();
    auto shownType = std::make_shared<db::Type>(db::Type::Object);
    QObject::connect(w, &QLineEdit::textEdited, w, [this, &tb, shown, shownType](const QString& text) {
      auto v = parseInput(text.toStdString(), tb.Value, tb.InputMask);
      if (!v || (v->type() == tb.Value.type() && *v == tb.Value)) return;
      act([&] {
        if (tb.type(*v)) {
          *shown = tb.Value;
          *shownType = tb.Value.type();
        }
      });
    });
    QObject::connect(w, &QLineEdit::editingFinished, w, [this] {
      if (!syncing) QTimer::singleShot(0, dialog.get(), [this] { sync(); });
    });
    bind(tb, w, [&tb, w, shown, shownType] {
      // The user's text stays while the box has the focus and the model
      // still holds what was typed; otherwise the box shows the model.
      bool same = *shownType == tb.Value.type() && *shown == tb.Value;
      if (!same || !w->hasFocus()) {
        QString t = qs(tb.text());
        if (w->text() != t) w->setText(t);
        *shown = tb.Value;
        *shownType = tb.Value.type();
      }
      w->setReadOnly(tb.ReadOnly);
      w->setMaxLength(tb.MaxLength > 0 ? tb.MaxLength : 32767);
      w->setEchoMode(tb.PasswordChar.empty() ? QLineEdit::Normal : QLineEdit::Password);
      w->setAlignment(alignment(tb.Alignment, tb.Value.isNumeric()));
      w->setPlaceholderText(tb.Value.type() == db::Type::Date ? QStringLiteral("dd.mm.rrrr") : QString());
    });
    if (tb.selectsOnEntry()) {
      // Select the whole text once the focus has come in.
      struct SelectAll : QObject {
        bool eventFilter(QObject* o, QEvent* e) override {
          if (e->type() == QEvent::FocusIn)
            if (auto* le = qobject_cast<QLineEdit*>(o)) QTimer::singleShot(0, le, [le] { le->selectAll(); });
          return false;
        }
      };
      auto* filter = new SelectAll;
      filter->setParent(w);
      w->installEventFilter(filter);
    }
  }

  void buildEditBox(EditBox& eb, QWidget* parent) {
    auto* w = new QPlainTextEdit(parent);
    QObject::connect(w, &QPlainTextEdit::textChanged, w, [this, &eb, w] {
      std::string text = w->toPlainText().toStdString();
      if (eb.Value.isText() && eb.Value.text() == text) return;
      act([&] { eb.type(text); });
    });
    bind(eb, w, [&eb, w] {
      QString t = qs(eb.Value.isText() ? eb.Value.text() : eb.Value.toString());
      if (w->toPlainText() != t) w->setPlainText(t);
      w->setReadOnly(eb.ReadOnly);
      w->setVerticalScrollBarPolicy(eb.ScrollBars & 2 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
      w->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    });
  }

  void buildButton(CommandButton& b, QWidget* parent) {
    auto* w = new QPushButton(parent);
    w->setAutoDefault(false);
    w->setDefault(false);
    w->setFocusPolicy(Qt::TabFocus);
    QObject::connect(w, &QPushButton::clicked, w, [this, &b] { act([&] { form.userClick(b); }); });
    bind(b, w, [&b, w] {
      w->setText(hotKeyText(b.Caption, true));
      std::string pic = b.Enabled || b.DisabledPicture.empty() ? b.Picture : b.DisabledPicture;
      w->setIcon(!pic.empty() && QFileInfo::exists(qs(pic)) ? QIcon(qs(pic)) : QIcon());
    });
  }

  void buildCheckBox(CheckBox& cb, QWidget* parent) {
    auto* w = new QCheckBox(parent);
    w->setFocusPolicy(Qt::TabFocus);
    QObject::connect(w, &QCheckBox::clicked, w, [this, &cb] { act([&] { form.userClick(cb); }); });
    bind(cb, w, [&cb, w] {
      w->setText(hotKeyText(cb.Caption, true));
      w->setChecked(cb.checked());
      w->setLayoutDirection(cb.Alignment == Align::Right ? Qt::RightToLeft : Qt::LeftToRight);
    });
  }

  void buildOptionGroup(OptionGroup& g, QWidget* parent) {
    auto* w = new QFrame(parent);
    w->setFrameShape(g.BorderWidth > 0 ? QFrame::Box : QFrame::NoFrame);
    bind(g, w, {});
    int n = 0;
    for (Control* ch : g.children()) {
      auto* ob = dynamic_cast<OptionButton*>(ch);
      if (!ob) {
        buildControl(*ch, w);
        continue;
      }
      ++n;
      if (ob->Width == 0 && ob->Height == 0 && ob->Left == 0 && ob->Top == 0) {
        ob->Left = 6;
        ob->Top = 4 + (n - 1) * 22;
        ob->Height = 20;
        ob->Width = g.Width > 12 ? g.Width - 12 : 0;
      }
      auto* rb = new QRadioButton(w);
      rb->setAutoExclusive(false);
      rb->setFocusPolicy(Qt::TabFocus);
      QObject::connect(rb, &QRadioButton::clicked, rb, [this, ob] { act([&] { form.userClick(*ob); }); });
      bind(*ob, rb, [ob, rb] {
        rb->setText(hotKeyText(ob->Caption, true));
        OptionGroup* grp = ob->group();
        rb->setChecked(grp && grp->Value == ob->number());
      });
    }
  }

  void buildComboBox(ComboBox& cb, QWidget* parent) {
    auto* w = new QComboBox(parent);
    auto texts = std::make_shared<QStringList>();
    QObject::connect(w, &QComboBox::activated, w, [this, &cb](int i) { act([&] { cb.pick(i + 1); }); });
    bind(cb, w, [&cb, w, texts] {
      w->setEditable(cb.Style == ComboBox::StyleKind::DropDownCombo);
      QStringList now;
      for (auto& it : cb.items()) now << qs(it.text);
      if (now != *texts) {
        w->clear();
        w->addItems(now);
        *texts = now;
      }
      int i = cb.listIndex();
      w->setCurrentIndex(i - 1);
      if (i == 0 && w->isEditable()) w->setEditText(qs(displayText(cb.Value)));
    });
  }

  void buildPageFrame(PageFrame& pf, QWidget* parent) {
    auto* w = new QTabWidget(parent);
    for (Control* ch : pf.children()) {
      auto* page = dynamic_cast<Page*>(ch);
      if (!page) continue;
      auto* pw = new QWidget();
      w->addTab(pw, hotKeyText(page->Caption, true));
      bind(*page, pw, [w, page, pw] {
        int i = w->indexOf(pw);
        w->setTabText(i, hotKeyText(page->Caption, true));
        w->setTabEnabled(i, page->Enabled);
        w->setTabVisible(i, page->Visible);
      });
      for (Control* pc : page->children()) buildControl(*pc, pw);
    }
    QObject::connect(w, &QTabWidget::currentChanged, w, [this, &pf](int i) {
      act([&] { pf.userActivate(i + 1); });
    });
    bind(pf, w, [&pf, w] {
      w->tabBar()->setVisible(pf.Tabs);
      int i = pf.activePage() - 1;
      if (i >= 0 && i < w->count() && w->currentIndex() != i) w->setCurrentIndex(i);
    });
  }

  void buildGrid(Grid& g, QWidget* parent) {
    auto* w = new QTableView(parent);
    auto* model = new GridModel(g, [this](std::function<void()> fn) { act(std::move(fn), true); });
    model->setParent(w);
    w->setModel(model);
    gridModels.push_back(model);
    w->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                       QAbstractItemView::AnyKeyPressed);
    QObject::connect(w->selectionModel(), &QItemSelectionModel::currentChanged, w,
                     [this, &g](const QModelIndex& cur, const QModelIndex&) {
                       if (syncing || !cur.isValid()) return;
                       int row = cur.row() + 1, col = cur.column() + 1;
                       act([&g, row, col] { g.selectRow(row, col); }, true);
                     });
    QObject::connect(w, &QAbstractItemView::doubleClicked, w, [this, &g](const QModelIndex& index) {
      int row = index.row() + 1, col = index.column() + 1;
      act([this, &g, row, col] {
        if (!g.selectRow(row, col) || !form.exists()) return;
        fire(g.DblClick);
      }, true);
    });
    for (Control* ch : g.children()) {
      if (auto* col = dynamic_cast<Column*>(ch)) {
        widgets[col] = w;
        bindings.push_back({col, w, {}});
      }
    }
    bind(g, w, [&g, w, model] {
      bool changed = model->reload();
      w->setSelectionBehavior(g.AllowCellSelection ? QAbstractItemView::SelectItems : QAbstractItemView::SelectRows);
      w->setSelectionMode(g.HighlightRow ? QAbstractItemView::SingleSelection : QAbstractItemView::NoSelection);
      w->verticalHeader()->setVisible(g.RecordMark);
      w->setShowGrid(g.GridLines != 0);
      w->setHorizontalScrollBarPolicy(g.ScrollBars & 1 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
      w->setVerticalScrollBarPolicy(g.ScrollBars & 2 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
      if (g.RowHeight > 0) w->verticalHeader()->setDefaultSectionSize(g.RowHeight);
      if (g.HeaderHeight > 0) w->horizontalHeader()->setFixedHeight(g.HeaderHeight);
      w->horizontalHeader()->setSectionsMovable(false);
      w->verticalHeader()->setSectionResizeMode(g.AllowRowSizing ? QHeaderView::Interactive : QHeaderView::Fixed);
      for (int c = 1; c <= g.columnCount(); ++c) {
        Column& col = g.column(c);
        if (col.Width > 0 && (changed || w->columnWidth(c - 1) != col.Width)) w->setColumnWidth(c - 1, col.Width);
        w->setColumnHidden(c - 1, !col.Visible);
        if (c - 1 < w->horizontalHeader()->count())
          w->horizontalHeader()->setSectionResizeMode(c - 1, col.Resizable ? QHeaderView::Interactive
                                                                           : QHeaderView::Fixed);
      }
      // The colours of the current row (the grid's own ones make no row look chosen).
      QPalette pal = w->palette();
      if (g.HighlightBackColor) pal.setColor(QPalette::Highlight, color(*g.HighlightBackColor));
      if (g.HighlightForeColor) pal.setColor(QPalette::HighlightedText, color(*g.HighlightForeColor));
      if (g.HighlightBackColor || g.HighlightForeColor) w->setPalette(pal);
      int row = model->rows().active;
      int colIndex = std::clamp(g.ActiveColumn, 1, std::max(1, g.columnCount())) - 1;
      QModelIndex want = row > 0 ? model->index(row - 1, colIndex) : QModelIndex();
      if (w->currentIndex() != want || changed) {
        w->setCurrentIndex(want);
        if (want.isValid()) w->scrollTo(want);
      }
    });
  }

  // ---- Sync ----

  void sync() {
    if (alive.expired()) return;
    if (treeOf() != built) {
      QWidget* focus = QApplication::focusWidget();
      bool hadFocus = focus && inDialog(focus);
      build();
      if (hadFocus) dialog->setFocus();
    }
    syncing = true;
    dialog->setWindowTitle(qs(form.Caption));
    for (auto& b : bindings)
      if (b.sync) b.sync();
    syncing = false;
    if (dialog->isVisible()) {
      syncing = true;
      focusActive();
      syncing = false;
    }
  }
};

FormView::FormView(Form& form, QWidget* parent) {
  ensureApplication();
  d_ = std::make_unique<Impl>(form, parent);
  sync();
}

FormView::~FormView() = default;

Form& FormView::form() const { return d_->form; }

QDialog& FormView::dialog() const { return *d_->dialog; }

QWidget* FormView::widgetFor(const Control& c) const {
  auto it = d_->widgets.find(&c);
  return it == d_->widgets.end() ? nullptr : it->second;
}

void FormView::sync() { d_->sync(); }

void FormView::showOffscreen() {
  d_->dialog->setAttribute(Qt::WA_DontShowOnScreen, true);
  d_->dialog->show();
  QCoreApplication::processEvents();
  sync();
}

QImage FormView::grab() {
  QCoreApplication::processEvents();
  return d_->dialog->grab().toImage();
}

std::vector<std::string> FormView::controlsWithoutVisibleWidget() const {
  std::vector<std::string> out;
  for (Control* c : d_->form.allControls()) {
    if (!c->shownOnForm()) continue;
    QWidget* w = widgetFor(*c);
    bool ok = w && w->isVisible() && w->width() > 0 && w->height() > 0;
    if (ok && dynamic_cast<Column*>(c)) {
      auto* view = qobject_cast<QTableView*>(w);
      int i = static_cast<Column*>(c)->columnNumber() - 1;
      ok = view && !view->isColumnHidden(i) && view->columnWidth(i) > 0;
    }
    if (ok && w->parentWidget() && !dynamic_cast<Page*>(c))
      ok = w->geometry().intersects(w->parentWidget()->rect());
    if (!ok) out.push_back(c->path());
  }
  return out;
}

void FormView::exec() {
  Form& f = d_->form;
  if (!f.exists() || !f.Visible) return;
  d_->dialog->setWindowModality(Qt::ApplicationModal);
  d_->act([&] { f.activate(); });
  if (!f.exists() || !f.Visible) return;
  d_->dialog->exec();
  if (f.exists() && f.Visible) f.hide();
}

QImage renderForm(Form& form) {
  FormView view(form);
  view.showOffscreen();
  return view.grab();
}

}  // namespace host::ui::qt
