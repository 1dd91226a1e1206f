// The host's controls as models: a tree of named controls with the host's
// properties (public members named as the host names them: Caption, Enabled,
// Visible, Value, ...) and events (std::function members: Click, Valid,
// InteractiveChange, ...). Renderers (the scripted headless UI, the Qt UI)
// show them and route the user's actions through the user-action methods
// (click, type, pick, ...), so that events fire in the same order everywhere.
//
// Names are compared without regard to case, as the host does; a control is
// reached from its form by its path of names: "pgfNastaveni.Page1.cnt_1.grdUcty".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/db/value.h"

namespace host::db {
class DataSession;
class WorkArea;
}  // namespace host::db

namespace host::ui {

class Form;
class Container;

struct Rgb {
  int r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Alignment as the host numbers it.
enum class Align { Left = 0, Right = 1, Center = 2, Auto = 3 };

// A key as the host's KeyPress event reports it: the INKEY() code and the
// shift state (1 Shift, 2 Ctrl, 4 Alt). Ctrl with a letter gives the codes
// 1..26 with shift 2, so Ctrl+M is 13 like Enter and only the shift state
// tells them apart.
struct Key {
  int code = 0;
  int shift = 0;

  static constexpr int kShift = 1, kCtrl = 2, kAlt = 4;
  static constexpr Key enter() { return {13, 0}; }
  static constexpr Key esc() { return {27, 0}; }
  static constexpr Key tab() { return {9, 0}; }
  static constexpr Key backTab() { return {15, kShift}; }
  static constexpr Key space() { return {32, 0}; }
  static constexpr Key up() { return {5, 0}; }
  static constexpr Key down() { return {24, 0}; }
  static constexpr Key left() { return {19, 0}; }
  static constexpr Key right() { return {4, 0}; }
  static constexpr Key pageUp() { return {18, 0}; }
  static constexpr Key pageDown() { return {3, 0}; }
  static constexpr Key home() { return {1, 0}; }
  static constexpr Key end() { return {6, 0}; }
  static constexpr Key del() { return {7, 0}; }
  static constexpr Key backspace() { return {127, 0}; }
  // F1 28, F2..F10 -1..-9, F11 133, F12 134.
  static constexpr Key f(int n) { return {n == 1 ? 28 : n <= 10 ? 1 - n : 122 + n, 0}; }
  // Ctrl with a letter: Key::ctrl('S') is 19 with shift 2.
  static constexpr Key ctrl(char letter) {
    return {(letter >= 'a' ? letter - 'a' : letter - 'A') + 1, kCtrl};
  }
  // A typed character.
  static constexpr Key ch(char c) { return {static_cast<unsigned char>(c), 0}; }

  bool isEnter() const { return code == 13 && (shift & kCtrl) == 0; }
  bool isEsc() const { return code == 27; }
  friend bool operator==(const Key&, const Key&) = default;
};

// A problem with the control tree: a name used twice, a path that leads nowhere.
class ControlError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

bool sameName(std::string_view a, std::string_view b);

// A member of an object the host hands in (a form, a close form): a member
// added to a control at run time (its props()) or a member of a property
// bag; null when there is none.
const db::Value* memberOf(const db::ObjectPtr& object, std::string_view name);

// Runs fn on every row of the work area in its current order, the record
// pointer standing on the row; the pointer is put back afterwards.
void forEachRow(db::WorkArea& wa, const std::function<void()>& fn);

// Runs an event handler from a copy of it, so that a handler that removes its
// own control (and with it the std::function that holds the handler) runs to
// its end. An empty handler gives R's default.
template <typename R, typename... P, typename... A>
R fire(const std::function<R(P...)>& handler, A&&... args) {
  if (!handler) return R();
  std::function<R(P...)> running = handler;
  return running(std::forward<A>(args)...);
}

class Control : public db::Object {
 public:
  Control();
  ~Control() override;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  // Place in the tree.
  const std::string& name() const { return name_; }
  // Names a control that stands in no container yet (a form); ControlError otherwise.
  void setName(std::string name);
  Container* parent() const { return parent_; }
  Form* form() const;          // the form the control stands on (the form itself for a form)
  std::string path() const;    // names from the form down, the form's own name left out
  // The host's class of the control: its base class ("textbox", "container",
  // "form") unless the program sets its own ("cnt_datum", "cntsleva_3").
  std::string className() const override { return class_.empty() ? baseClass() : class_; }
  void setClassName(std::string c) { class_ = std::move(c); }
  virtual const char* baseClass() const = 0;
  virtual std::vector<Control*> children() const { return {}; }

  // Properties common to the host's controls.
  bool Visible = true;
  bool Enabled = true;
  int Left = 0, Top = 0, Width = 0, Height = 0;
  // The host's Move: the control's place and size at once.
  void Move(int left, int top, int width, int height) {
    Left = left;
    Top = top;
    Width = width;
    Height = height;
  }
  std::string ToolTipText;
  int TabIndex = 0;    // order of the Tab key within the container; equal ones keep the order of adding
  bool TabStop = true; // false: the Tab key passes over it (a click still reaches it)
  std::string FontName;
  int FontSize = 0;    // 0: the renderer's default
  bool FontBold = false, FontItalic = false;
  std::optional<Rgb> ForeColor, BackColor;
  db::Value Tag;

  // Members added at run time (the host's AddProperty), names case-insensitive.
  db::Bag& props() { return props_; }
  const db::Bag& props() const { return props_; }

  // Events.
  // Run once by Form::init for the controls the form holds then (false leaves
  // the control out: it is removed); a control added later does its starting
  // work in its constructor.
  std::function<bool()> Init;
  std::function<void()> Destroy;   // run when the form is released or the control removed
  std::function<bool()> When;      // false: the control does not take the focus
  std::function<bool()> Valid;     // false: the focus stays in the control
  std::function<void()> GotFocus, LostFocus;
  std::function<void()> Click, DblClick, RightClick;
  std::function<void()> InteractiveChange;  // the user changed the value
  std::function<bool(Key)> KeyPress;        // true: handled, the key's default action is skipped
  std::function<void()> RefreshHook;        // the host's Refresh event; refresh() runs it

  // Whether the control takes the focus at all (labels, containers and images do not).
  virtual bool focusable() const { return false; }
  // The control and every container above it are visible, each page on the
  // way is the active page of its page frame, and the form is visible.
  bool shownOnForm() const;
  // The control and every container above it are enabled.
  bool enabledOnForm() const;
  // Whether the user can reach it now: shown and enabled.
  bool reachable() const { return shownOnForm() && enabledOnForm(); }

  // Gives the control the focus as the host's SetFocus does (Valid of the
  // control that has it, When of this one). False when it did not move.
  bool setFocus();
  // Runs RefreshHook here and in every control below.
  void refresh();

  // The user clicks the control: its own behaviour (a check box flips, an
  // option is chosen, the date button picks a date), then Click. The caller
  // (Form::userClick) has tested that it can be reached.
  virtual void click();

  // Expires when the control goes: code that runs one event handler after
  // another asks it whether the control is still there.
  std::weak_ptr<const void> life() const { return life_; }

 private:
  friend class Container;
  std::shared_ptr<const int> life_ = std::make_shared<const int>(0);
  std::string name_;
  Container* parent_ = nullptr;
  std::string class_;
  db::Bag props_;
};

class Container : public Control {
 public:
  const char* baseClass() const override { return "container"; }
  std::vector<Control*> children() const override;

  int BorderWidth = 0;
  bool Opaque = false;  // BackStyle 1

  // Adds a control under a name that is new in this container (ControlError
  // otherwise) and answers it; T may be the program's own control class.
  template <typename T = Container, typename... A>
  T& add(std::string name, A&&... args) {
    auto c = std::make_unique<T>(std::forward<A>(args)...);
    T& ref = *c;
    adopt(std::move(name), std::move(c));
    return ref;
  }
  Control& adopt(std::string name, std::unique_ptr<Control> c);
  // Adds the control that a class factory made (a MadeControl, see below)
  // under the name; null, and nothing added, when `made` holds no control.
  Control* addObject(std::string name, const db::ObjectPtr& made);
  // Removes a control with everything in it (running their Destroy); false when missing.
  bool remove(std::string_view name);

  // A control by its path below this container; null when there is none.
  Control* find(std::string_view path) const;
  template <typename T = Control>
  T* findAs(std::string_view path) const {
    return dynamic_cast<T*>(find(path));
  }
  // A control by its path; ControlError when it is missing or of another kind.
  template <typename T = Control>
  T& get(std::string_view path) const {
    Control* c = find(path);
    if (!c) throw ControlError("Unknown member " + std::string(path));
    T* t = dynamic_cast<T*>(c);
    if (!t) throw ControlError("Member " + std::string(path) + " is a " + c->className());
    return *t;
  }
  std::size_t controlCount() const { return controls_.size(); }
  const std::vector<std::unique_ptr<Control>>& controls() const { return controls_; }

 private:
  std::vector<std::unique_ptr<Control>> controls_;
};

// A control made by a class factory, as the host's AddObject makes an object
// of a class of a class library: the factory registered for the class answers
// this holder (madeControl<T>()), and the container that adds the control
// takes it out (Container::addObject).
class MadeControl : public db::Object {
 public:
  explicit MadeControl(std::unique_ptr<Control> control) : control_(std::move(control)) {}
  std::string className() const override { return control_ ? control_->className() : "MadeControl"; }
  Control* control() const { return control_.get(); }
  std::unique_ptr<Control> take() { return std::move(control_); }

 private:
  std::unique_ptr<Control> control_;
};

template <typename T, typename... A>
db::ObjectPtr madeControl(A&&... args) {
  return std::make_shared<MadeControl>(std::make_unique<T>(std::forward<A>(args)...));
}

class Label : public Control {
 public:
  const char* baseClass() const override { return "label"; }
  std::string Caption;
  bool WordWrap = false;
  bool AutoSize = false;
  Align Alignment = Align::Left;
};

class Image : public Control {
 public:
  const char* baseClass() const override { return "image"; }
  std::string Picture;  // file of the picture
  bool Stretch = false;
};

// A picture file that a form names, as the installation is to provide it:
// its size and what it shows (the words of a heading picture, or a symbol
// with the words as its description).
struct PictureDef {
  enum class Symbol { Words, Person, Car, Warning, Exit, Save, Back, Logo };
  std::string file;
  int width = 0, height = 0;
  std::string words;
  Symbol symbol = Symbol::Words;
};

class TextBox : public Control {
 public:
  const char* baseClass() const override { return "textbox"; }
  bool focusable() const override { return true; }

  // The value; its kind decides how typed text is read (a date box holds an
  // empty date from the start: Value = db::Date()).
  db::Value Value = db::Value(std::string());
  std::string InputMask;
  std::string Format;   // codes: K selects the whole text on entry, Z blank when zero, ! upper case, T trimmed
  bool ReadOnly = false;
  int MaxLength = 0;    // 0: no limit
  bool SelectOnEntry = false;
  std::string PasswordChar;
  Align Alignment = Align::Auto;

  // The value as the box shows it.
  std::string text() const;
  bool selectsOnEntry() const;
  // The user types a value: Value changes and InteractiveChange runs. False
  // (and nothing changes) for a read-only box.
  bool type(db::Value v);
  // The user types text: read as the kind of the current value; false when
  // it does not read or the box is read-only.
  bool typeText(std::string_view text);
};

class EditBox : public Control {
 public:
  const char* baseClass() const override { return "editbox"; }
  bool focusable() const override { return true; }
  db::Value Value = db::Value(std::string());
  bool ReadOnly = false;
  int MaxLength = 0;
  int ScrollBars = 2;  // 0 none, 2 vertical
  bool type(std::string text);
};

class CommandButton : public Control {
 public:
  const char* baseClass() const override { return "commandbutton"; }
  bool focusable() const override { return true; }
  std::string Caption;
  std::string Picture, DisabledPicture;
  bool Default = false;  // Enter presses it
  bool Cancel = false;   // Esc presses it
  bool WordWrap = false;
};

class CheckBox : public Control {
 public:
  const char* baseClass() const override { return "checkbox"; }
  bool focusable() const override { return true; }
  std::string Caption;
  // 0/1 as a number, or a logical: a click flips it and keeps its kind.
  db::Value Value = db::Value(0);
  bool ReadOnly = false;
  Align Alignment = Align::Left;
  bool checked() const;
  // Flips the value, runs InteractiveChange, then Click.
  void click() override;
};

class OptionGroup;

class OptionButton : public Control {
 public:
  const char* baseClass() const override { return "optionbutton"; }
  bool focusable() const override { return true; }
  std::string Caption;
  // Chooses this option: the group's Value becomes its number, the group's
  // InteractiveChange, this button's Click and the group's Click run.
  void click() override;
  OptionGroup* group() const;
  int number() const;  // 1-based place in the group
};

class OptionGroup : public Container {
 public:
  const char* baseClass() const override { return "optiongroup"; }
  // The chosen option, 1-based; 0 when none.
  int Value = 1;
  // The number of options; a new count adds Option<n> buttons or removes the last ones.
  int buttonCount() const;
  void setButtonCount(int n);
  OptionButton& button(int n) const;  // 1-based; ControlError out of range
  // The user chooses option n (through its button's click).
  void pick(int n);
};

// A list of choices: items added by the program, a comma list of values, or
// rows of a work area (the host's RowSourceType 0, 1, 2 and 6).
class ComboBox : public Control {
 public:
  const char* baseClass() const override { return "combobox"; }
  bool focusable() const override { return true; }

  enum class SourceType { None = 0, Values = 1, Alias = 2, Fields = 6 };
  enum class StyleKind { DropDownCombo = 0, DropDownList = 2 };
  SourceType RowSourceType = SourceType::None;
  // Values: "a,b,c"; Alias: "calias" (its first field shows); Fields:
  // "calias.field1,field2" (the first one shows).
  std::string RowSource;
  int BoundColumn = 1;   // which column of a row is the value (Fields: which field)
  StyleKind Style = StyleKind::DropDownList;
  db::Value Value = db::Value(std::string());
  bool ReadOnly = false;
  // The data session that an alias source is read from; the form's when unset.
  db::DataSession* DataSession = nullptr;

  struct Item {
    std::string text;  // shown
    db::Value value;   // bound
  };
  void addItem(std::string text, db::Value value = {});  // value: the text when left out
  void clear();
  std::vector<Item> items() const;
  // 1-based place of the current Value among the items; 0 when none matches.
  int listIndex() const;
  // The user picks item n (1-based): Value, InteractiveChange, Valid.
  bool pick(int n);
  bool pickText(std::string_view text);
  // The user types into a drop-down combo.
  bool type(db::Value v);

 private:
  std::vector<Item> added_;
};

class Page : public Container {
 public:
  const char* baseClass() const override { return "page"; }
  std::string Caption;
  std::function<void()> Activate, Deactivate;
  int pageNumber() const;  // 1-based
};

class PageFrame : public Container {
 public:
  const char* baseClass() const override { return "pageframe"; }
  bool Tabs = true;

  int pageCount() const;
  // Adds Page<n> pages up to n, or removes the last pages.
  void setPageCount(int n);
  Page& page(int n) const;  // 1-based; ControlError out of range
  int activePage() const { return active_; }
  // Makes page n the active one (Deactivate of the old page, Activate of the
  // new one); the program may activate a disabled page, the user may not.
  void setActivePage(int n);
  // The user clicks the tab of page n: refused (false) when the page is disabled or hidden.
  bool userActivate(int n);

 private:
  int active_ = 1;
};

// The date control of the maker's framework (cnt_datum): the text box
// txtdatum holding the date and the button cmddatum, whose own click lets
// the user pick a date through the renderer's Chooser.
class DateControl : public Container {
 public:
  DateControl();
  TextBox& txtdatum;
  CommandButton& cmddatum;
  bool lautoheight = true;
  bool lautowidth = true;

  db::Date value() const;
  void setValue(db::Date d);
  // Offered the current date, answers the date the user picked, or nothing
  // when the user left the picker. Set by the renderer; while unset the
  // button only runs its Click.
  std::function<std::optional<db::Date>(db::Date)> Chooser;
};

// A grid bound to a work area of a data session by its alias.
class Grid;

class Column : public Control {
 public:
  const char* baseClass() const override { return "column"; }
  bool focusable() const override { return true; }

  enum class CellKind { Text, CheckBox };
  struct HeaderProps {
    std::string Caption;
    Align Alignment = Align::Left;
    bool FontBold = false;
    std::optional<Rgb> ForeColor, BackColor;
  };
  HeaderProps Header1;
  // "field" of the grid's work area, or "alias.field"; unused when Expression is set.
  std::string ControlSource;
  // Computed content, run with the grid's work area standing on the row.
  std::function<db::Value(const db::WorkArea&)> Expression;
  CellKind Kind = CellKind::Text;
  bool ReadOnly = false;
  bool Sparse = true;     // false: the check box shows in every row, not only in the current one
  bool Movable = true, Resizable = true;
  std::string InputMask, Format;
  Align Alignment = Align::Auto;
  // Colours of a row's cell, run with the work area standing on the row.
  std::function<std::optional<Rgb>(const db::WorkArea&)> DynamicBackColor, DynamicForeColor;

  Grid* grid() const;
  int columnNumber() const;  // 1-based
  // The field this column edits (lower case), "" for a computed column.
  std::string field() const;
  bool editable() const;
};

class Grid : public Container {
 public:
  const char* baseClass() const override { return "grid"; }
  bool focusable() const override { return true; }

  std::string RecordSource;  // alias of the work area
  // The data session the alias is read from; the form's when unset.
  db::DataSession* DataSession = nullptr;
  bool ReadOnly = false;
  bool RecordMark = true, DeleteMark = true;
  int GridLines = 3;        // 0 none, 1 horizontal, 2 vertical, 3 both
  int ScrollBars = 3;       // 0 none, 1 horizontal, 2 vertical, 3 both
  bool HighlightRow = true;
  bool AllowAddNew = false;
  bool AllowCellSelection = true;
  bool AllowHeaderSizing = true, AllowRowSizing = true;
  int RowHeight = 0, HeaderHeight = 0;
  std::optional<Rgb> HighlightBackColor, HighlightForeColor;

  // Events: the column number the user moved from (Before) or to (After).
  std::function<void(int)> BeforeRowColChange, AfterRowColChange;

  int columnCount() const;
  // Adds Column<n> columns up to n, or removes the last columns.
  void setColumnCount(int n);
  Column& column(int n) const;  // 1-based; ControlError out of range
  Column& addColumn(std::string name = {});

  db::DataSession* session() const;
  // The bound work area; null when the alias is not in use in the session.
  db::WorkArea* workArea() const;

  // What the grid shows now, read through the work area in its current
  // order. Reading moves the work area's record pointer and puts it back
  // (a row-buffered work area stores its current row then, as when the user
  // moves in the grid).
  struct Cell {
    db::Value value;    // the value of the field or of the expression
    std::string text;   // as shown (check-box cells: "")
    std::optional<Rgb> back, fore;
  };
  struct Rows {
    std::vector<std::int64_t> recnos;     // row i (from 0) stands for this record
    std::vector<std::vector<Cell>> cells; // [row][column]
    int active = 0;                       // 1-based row of the work area's current record, 0 when none
    friend bool operator==(const Rows& a, const Rows& b);
  };
  Rows rows() const;
  int rowCount() const;
  db::Value value(int row, int col) const;   // 1-based
  std::string text(int row, int col) const;  // 1-based
  // 1-based row of the current record; 0 when the work area is at the end or missing.
  int activeRow() const;
  int ActiveColumn = 1;

  // The user moves to a row (and column, 0 keeps the column):
  // BeforeRowColChange, the record pointer moves, AfterRowColChange. False
  // when there is no such row.
  bool selectRow(int row, int col = 0);
  // The user edits a cell: moves there, writes the field, runs the column's
  // InteractiveChange and Valid. False for a read-only grid or column, a
  // computed column or a missing row.
  bool setCell(int row, int col, const db::Value& v);
  // The user ticks or unticks a check-box cell: the field flips (0/1 or
  // false/true), the column's InteractiveChange and Click run.
  bool toggleCell(int row, int col);
};

}  // namespace host::ui
