// qtmtools: the module's library of general procedures for callers outside
// the module: VAT of an amount by the host's VAT defaults, the first-instance
// test, a message box from paragraphs, placing a form at the mouse pointer,
// money and text conversions, a case selector, removal of Czech diacritics,
// code page 895 (Kamenický), the bell, the drive-ready check, the packer's
// progress callback and the mail client.
//
//   Money v = qtmtools::dph(Money::parse("100").value(), 21, VatDefaults::s_dph,
//                           VatDefaults::dph_roundtype_top, 2);     // 17.36
//   int b = qtmtools::cmbx("Soubor chybí.", "Pokračovat?", 4 + 32, "Import");
//   Value r = qtmtools::ccase(kind, 1, "A", 2, "B", "jiné");
//
// Argument errors are raised as host errors (host::HostError, number 1098,
// the text of the error) and reach the caller's error handling.
//
// The procedures keep no state of their own apart from the packer's
// work-message window (gowkmess) and the model of the application's main
// window, which the host's UI layer has no notion of.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/db/value.h"

namespace host::ui {
class WaitWindow;
}

namespace frame::qtmtools {

using host::db::Money;
using host::db::Value;

// The number of the errors that the procedures raise with a text of their own.
inline constexpr int kUserError = 1098;

// --- the application's main window ----------------------------------------

// What the procedures read of the host's main window: its inner size and
// caption, and the mouse position in it, in the window's units (pixels).
struct MainWindow {
  int width = 1024;
  int height = 768;
  std::string caption;
  int mouseColumn = 0;
  int mouseRow = 0;
};
// The main window of this process (the host's UI keeps it up to date).
MainWindow& mainWindow();

// --- VAT --------------------------------------------------------------------

// The VAT of an amount (money or a number) at a rate in percent. The
// calculation mode (ne_dph, bez_dph, s_dph), rounding mode (dph_roundtype_*)
// and decimals are optional: a null or a value that is not one of them takes
// the default of goap. Mode ne_dph passed gives zero at once; any mode other
// than s_dph counts as an amount without VAT. The coefficient (rate / 100, or
// rate / (100 + rate) with s_dph) is rounded to four places before use; the
// product is money of four places, then rounded to the decimals (their whole
// part): up and down towards +/- infinity, arithmetic with halves away from
// zero. Raises "Špatně zadané parametry" when the amount or the rate is not a
// number, "Není definován hlavní objekt aplikace 'goAp'" when a default is
// needed and the host has no goap, and numeric overflow (39) when the result
// leaves the range of money.
Money dph(const Value& amount, const Value& rate, const Value& mode = {}, const Value& rounding = {},
          const Value& decimals = {});

// --- first instance ---------------------------------------------------------

// True when the name was not claimed yet: this process now holds it for the
// rest of its life. Anything but "already claimed" counts as first.
bool FirstInstance(std::string_view name);

// --- message box from paragraphs -----------------------------------------------

// Arguments: paragraphs (texts), the box style (the host's MESSAGEBOX()
// numbering: buttons + icon + default button), the caption. The caption is a
// text, or -1 for the caption of the active form (the main window's when
// there is none), any other value for the main window's caption. Paragraphs
// are joined by two CR LF pairs. Answers the button pressed (1..7), -1 when
// the host has no UI. Raises "Příliž málo argumentů" with fewer than three
// arguments, "Předposlední předaný parametr musí být numerický" when the
// style is not a number and "<n>. parametr musí být textový" for the first
// paragraph that is not a text.
int cmbx(const std::vector<Value>& args);
template <typename... A>
  requires(std::constructible_from<Value, A> && ...)
int cmbx(A&&... args) {
  return cmbx(std::vector<Value>{Value(std::forward<A>(args))...});
}

// --- form at the mouse pointer ------------------------------------------------

// Moves a form to the mouse position in the main window, kept between 5 % and
// 95 % of the window's width and height (the near edge wins horizontally, the
// far edge vertically). Its size is unchanged. Anything but a form is left
// alone.
void formtompointer(const Value& form);
void formtompointer(host::db::Object* form);

// --- money and text ---------------------------------------------------------

// An amount for people: groups of three digits separated by blanks, the
// session's decimal point, two decimals and the currency symbol; a number is
// taken as money first. Any other value gives "".
std::string ytoc(const Value& amount);

// The number as a whole number in text without blanks ("-13", "1234567890").
// A number too wide for the ten characters of the standard number-to-text
// width keeps all its digits.
std::string AlltStr(double number);

// The leading number of a text as money; zero when the text starts with none.
Money ctoy(std::string_view text);

// The text with the Czech letters with diacritics replaced by their base
// letters (Á->A ... ž->z); every other character kept. Raises
// "UDF BEZDIAKR" CR LF CR LF "Datový mišmaš" for a value that is not text.
std::string bezdiakr(const Value& text);

// A text of the program to code page 895 bytes, and back.
std::string ccptokam(std::string_view text);
std::string kamtoccp(std::string_view kam);

// --- case selector ----------------------------------------------------------

// args: the compared value, then pairs of case value and result, optionally a
// default as the last one (an even count of arguments). Answers the result of
// the first case equal to the compared value (two nulls are equal; a null on
// one side only is not; texts by the session's exact switch: off, the
// compared text equals every case text it begins with; values of different
// kinds are not equal), else the default, else null.
Value ccase(const std::vector<Value>& args);
template <typename... A>
  requires(std::constructible_from<Value, A> && ...)
Value ccase(A&&... args) {
  return ccase(std::vector<Value>{Value(std::forward<A>(args))...});
}

// --- bell -------------------------------------------------------------------

// Sounds the bell the whole part of count times when count is a number, else once.
void Chime(const Value& count = {});
// The bell itself (the terminal's BEL by default). Replacing it answers the
// one it replaced; an empty one puts the default back.
using Bell = std::function<void()>;
Bell setBell(Bell bell);

// --- drive ready --------------------------------------------------------------

// The free space in bytes of the drive named by the first character of
// `drive` (the current default drive when empty), by the process's drive map.
// While the drive is not ready asks with a retry / cancel box (prompt and
// caption: the texts given, else messages 00043 and 00044 of goLn with the
// drive's root); answers -1 when the user cancels.
std::int64_t DiskDrive_Ready(std::string_view drive = {}, std::string_view prompt = {},
                             std::string_view caption = {});
// The letter of the current default drive: the mapped drive that holds the
// current folder (the innermost one), else 'C'.
char defaultDrive();

// --- packer's progress --------------------------------------------------------

// The host's work-message window frm_workmess2 (frm_workmess2t when the total
// size is known): two lines and a percentage, shown through the UI's wait
// window while the object lives.
class WorkMessage : public host::db::Object {
 public:
  explicit WorkMessage(bool totalKnown);
  ~WorkMessage() override;
  std::string className() const override { return className_; }

  std::string cmessage1;
  std::string cmessage2;
  double npercent = 0;

  // Puts the lines and the percentage on the screen.
  void Refresh();
  // The text the window shows.
  std::string text() const;

 private:
  std::string className_;
  std::unique_ptr<host::ui::WaitWindow> window_;
};

// gowkmess: the work-message window that packprocess leaves open; null when none.
WorkMessage* gowkmess();
// The packer's caller releases it when the packing ends.
void releaseGowkmess();
// pitotalsize: the total size that the packer's caller provides (null: unknown).
Value& pitotalsize();

// The packer's progress callback: the volume being written, the file being
// compressed and the bytes processed so far; the two further values are
// ignored. The percentage is 0 while the total size is unknown or zero.
void packprocess(std::string_view volume, std::string_view file, double bytesDone, const Value& = {},
                 const Value& = {});

// --- mail client ----------------------------------------------------------------

// The mail client on a new message to the address, in the shell's numbering:
// 33 when it was started, 32 or less when not (the address was refused or the
// client could not be started).
int StartEmail(std::string_view address);

}  // namespace frame::qtmtools
