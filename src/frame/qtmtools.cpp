#include "frame/qtmtools.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>

#include "host/db/error.h"
#include "host/db/hostfn.h"
#include "host/framework/wait.h"
#include "host/platform/email.h"
#include "host/platform/instance.h"
#include "host/platform/winpath.h"
#include "host/session/app_object.h"
#include "host/platform/codepage.h"
#include "host/session/errors.h"
#include "host/session/formats.h"
#include "host/session/host.h"
#include "host/session/messages.h"
#include "host/ui/form.h"
#include "host/ui/ui.h"

namespace frame::qtmtools {

namespace fs = std::filesystem;
namespace fn = host::db::fn;
using host::VatDefaults;
using host::db::Type;

namespace {

constexpr std::int64_t kMaxUnits = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMinUnits = std::numeric_limits<std::int64_t>::min();

[[noreturn]] void overflow() { host::raise(host::db::err::kNumericOverflow, "Numeric overflow. Data was lost."); }

std::int64_t checkedUnits(__int128 units) {
  if (units > kMaxUnits || units < kMinUnits) overflow();
  return static_cast<std::int64_t>(units);
}

// A number or money as money, numeric overflow outside the range of money.
Money toMoney(const Value& v) {
  switch (v.type()) {
    case Type::Money: return v.money();
    case Type::Integer: return Money::fromUnits(checkedUnits(static_cast<__int128>(v.integer()) * 10000));
    default: {
      double units = v.number() * 10000.0;
      // 2^63 itself is out of range; every double below it converts.
      if (!std::isfinite(units) || units >= 9.2233720368547758e18 || units < -9.2233720368547758e18) overflow();
      return Money::fromUnits(std::llround(units));
    }
  }
}

// Halves away from zero; a hair of tolerance so that decimal halves that a
// double holds just below .5 (0.00125 * 10000) round as written.
double roundHalfAway(double x) { return std::round(x + (x > 0 ? 1e-9 : x < 0 ? -1e-9 : 0.0)); }

// n / d rounded: towards +infinity, -infinity, or halves away from zero.
__int128 divCeil(__int128 n, __int128 d) { return n / d + ((n % d != 0 && n > 0) ? 1 : 0); }
__int128 divFloor(__int128 n, __int128 d) { return n / d - ((n % d != 0 && n < 0) ? 1 : 0); }
__int128 divHalfAway(__int128 n, __int128 d) {
  __int128 q = n / d, r = n % d;
  if (2 * (r < 0 ? -r : r) >= d) q += n < 0 ? -1 : 1;
  return q;
}

const VatDefaults& goap() {
  auto* h = host::currentHost();
  if (!h || !h->goap) host::raise(kUserError, "Není definován hlavní objekt aplikace 'goAp'");
  return *h->goap;
}

bool isWholeNumber(const Value& v) {
  if (!v.isNumeric()) return false;
  double d = v.number();
  return std::isfinite(d) && d == std::trunc(d);
}

// The whole part of a count or decimals, kept within int.
int wholePart(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 1e9) return 1'000'000'000;
  if (d <= -1e9) return -1'000'000'000;
  return static_cast<int>(std::trunc(d));
}

host::ui::Ui* currentUi() {
  auto* h = host::currentHost();
  return h ? h->ui.get() : nullptr;
}

// The host's "=" of two texts: with exact on, trailing blanks do not count;
// with it off, a text equals every text it begins with.
bool textEquals(const std::string& a, const std::string& b, bool exact) {
  if (!exact) return a.compare(0, b.size(), b) == 0;
  std::string_view x(a), y(b);
  while (!x.empty() && x.back() == ' ') x.remove_suffix(1);
  while (!y.empty() && y.back() == ' ') y.remove_suffix(1);
  return x == y;
}

bool sessionExact() {
  auto* h = host::currentHost();
  return h && h->engine && h->session().exact();
}

bool caseMatches(const Value& value, const Value& caseValue, bool exact) {
  if (value.isNull() || caseValue.isNull()) return value.isNull() && caseValue.isNull();
  if (value.isText() && caseValue.isText()) return textEquals(value.text(), caseValue.text(), exact);
  return value == caseValue;
}

// The length of the UTF-8 sequence that starts with byte c (1 for a stray byte).
std::size_t sequenceLength(unsigned char c) {
  if (c >= 0xF0 && c <= 0xF4) return 4;
  if (c >= 0xE0) return c <= 0xEF ? 3 : 1;
  if (c >= 0xC2) return 2;
  return 1;
}

std::int64_t freeSpace(char letter) {
  const fs::path* folder = host::platform::processDrives().find(letter);
  if (!folder) return -1;
  std::error_code ec;
  if (!fs::is_directory(*folder, ec)) return -1;
  auto info = fs::space(*folder, ec);
  if (ec || info.available == static_cast<std::uintmax_t>(-1)) return -1;
  return info.available > static_cast<std::uintmax_t>(kMaxUnits) ? kMaxUnits
                                                                 : static_cast<std::int64_t>(info.available);
}

bool within(const fs::path& p, const fs::path& folder) {
  auto pi = p.begin();
  for (auto fi = folder.begin(); fi != folder.end(); ++fi, ++pi) {
    if (fi->empty()) continue;  // a trailing separator
    if (pi == p.end() || *pi != *fi) return false;
  }
  return true;
}

struct PackerState {
  std::unique_ptr<WorkMessage> window;
  Value totalSize;
};
PackerState& packer() {
  static PackerState state;
  return state;
}

std::string percentText(double percent) { return AlltStr(percent) + " %"; }

}  // namespace

MainWindow& mainWindow() {
  static MainWindow window;
  return window;
}

// --- VAT --------------------------------------------------------------------

Money dph(const Value& amount, const Value& rate, const Value& mode, const Value& rounding, const Value& decimals) {
  if (mode.isNumeric() && mode.number() == VatDefaults::ne_dph) return Money{};
  if (!amount.isNumeric() || !rate.isNumeric()) host::raise(kUserError, "Špatně zadané parametry");

  int calc = mode.isNumeric() && (mode.number() == VatDefaults::bez_dph || mode.number() == VatDefaults::s_dph)
                 ? static_cast<int>(mode.number())
                 : goap().idph_tcal();
  int round = isWholeNumber(rounding) && rounding.number() >= VatDefaults::dph_roundtype_top &&
                      rounding.number() <= VatDefaults::dph_roundtype_alg
                  ? static_cast<int>(rounding.number())
                  : goap().idph_zaok();
  int places = decimals.isNumeric() ? wholePart(decimals.number()) : goap().idph_desm();

  // The coefficient, rounded to four places, in ten-thousandths. A rate of
  // -100 with the amount including VAT leaves nothing to divide by: no VAT.
  double r = rate.number();
  double base = calc == VatDefaults::s_dph ? 100.0 + r : 100.0;
  double coefficient = base == 0 ? 0.0 : r / base;
  double coefUnits = roundHalfAway(coefficient * 10000.0);
  if (!std::isfinite(coefUnits) || std::fabs(coefUnits) >= 9.2e18) overflow();

  // Money (four places) times the coefficient, as money of four places.
  __int128 raw = divHalfAway(static_cast<__int128>(toMoney(amount).units()) * static_cast<__int128>(coefUnits),
                             10000);
  checkedUnits(raw);

  bool rounds = round == VatDefaults::dph_roundtype_top || round == VatDefaults::dph_roundtype_bot ||
                round == VatDefaults::dph_roundtype_alg;
  if (!rounds || places >= 4) return Money::fromUnits(static_cast<std::int64_t>(raw));
  if (places < -14) places = -14;  // a step of 10^18 units is the largest that money holds
  __int128 step = 1;
  for (int i = places; i < 4; ++i) step *= 10;
  __int128 q = round == VatDefaults::dph_roundtype_top   ? divCeil(raw, step)
               : round == VatDefaults::dph_roundtype_bot ? divFloor(raw, step)
                                                         : divHalfAway(raw, step);
  return Money::fromUnits(checkedUnits(q * step));
}

// --- first instance ---------------------------------------------------------

bool FirstInstance(std::string_view name) { return host::platform::FirstInstance(name); }

// --- message box from paragraphs -----------------------------------------------

int cmbx(const std::vector<Value>& args) {
  if (args.size() < 3) host::raise(kUserError, "Příliž málo argumentů");

  const Value& title = args.back();
  std::string caption;
  if (title.isText()) {
    caption = title.text();
  } else {
    host::ui::Form* active = nullptr;
    if (title.isNumeric() && title.number() == -1)
      if (auto* u = currentUi()) active = u->activeForm();
    caption = active ? active->Caption : mainWindow().caption;
  }

  const Value& style = args[args.size() - 2];
  if (!style.isNumeric()) host::raise(kUserError, "Předposlední předaný parametr musí být numerický");

  std::string text;
  for (std::size_t i = 0; i + 2 < args.size(); ++i) {
    if (!args[i].isText()) host::raise(kUserError, std::to_string(i + 1) + ". parametr musí být textový");
    if (i > 0) text += VatDefaults::cflf2;
    text += args[i].text();
  }
  double s = style.number();
  int code = std::isfinite(s) && std::fabs(s) < 2e9 ? static_cast<int>(style.integer()) : 0;
  return host::framework::messageBox(text, code, caption);
}

// --- form at the mouse pointer ------------------------------------------------

void formtompointer(host::db::Object* object) {
  auto* form = dynamic_cast<host::ui::Form*>(object);
  if (!form) return;
  const MainWindow& w = mainWindow();
  // In hundredths, so that 5 % and 95 % of the size are exact; the whole
  // part is taken as the host's INT() does, towards zero.
  std::int64_t width = w.width, height = w.height;
  std::int64_t left = w.mouseColumn, top = w.mouseRow;
  if (100 * left < 5 * width)
    left = 5 * width / 100;
  else if (100 * (left + form->Width) > 95 * width)
    left = (95 * width - 100 * std::int64_t{form->Width}) / 100;
  if (100 * (top + form->Height) > 95 * height)
    top = (95 * height - 100 * std::int64_t{form->Height}) / 100;
  else if (100 * top < 5 * height)
    top = 5 * height / 100;
  form->Left = static_cast<int>(left);
  form->Top = static_cast<int>(top);
}

void formtompointer(const Value& form) {
  if (form.isObject()) formtompointer(form.object().get());
}

// --- money and text ---------------------------------------------------------

std::string ytoc(const Value& amount) {
  if (!amount.isNumeric()) return {};
  return fn::allTrim(host::currencyText(toMoney(amount)));
}

std::string AlltStr(double number) {
  if (!std::isfinite(number)) return fn::allTrim(fn::str(number, 10, 0));
  double whole = roundHalfAway(number);
  if (whole == 0) return "0";  // no "-0"
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.0f", whole);
  return buf;
}

Money ctoy(std::string_view text) { return toMoney(Value(fn::val(text))); }

std::string bezdiakr(const Value& text) {
  if (!text.isText())
    host::raise(kUserError, std::string("UDF BEZDIAKR") + VatDefaults::cflf2 + "Datový mišmaš");
  static constexpr std::string_view from = "ÁČĎÉĚÍŇÓŘŠŤÚŮÝŽáčďéěíňóřšťúůýž";
  static constexpr std::string_view to = "ACDEEINORSTUUYZacdeeinorstuuyz";
  const std::string& s = text.text();
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = std::min(sequenceLength(static_cast<unsigned char>(s[i])), s.size() - i);
    std::string_view ch(s.data() + i, n);
    bool replaced = false;
    if (n == 2) {  // every letter of the list is two bytes long
      for (std::size_t k = 0; k < to.size(); ++k) {
        if (from.substr(2 * k, 2) == ch) {
          out += to[k];
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += ch;
    i += n;
  }
  return out;
}

std::string ccptokam(std::string_view text) { return host::cp::ccptokam(text); }
std::string kamtoccp(std::string_view kam) { return host::cp::kamtoccp(kam); }

// --- case selector ----------------------------------------------------------

Value ccase(const std::vector<Value>& args) {
  if (args.empty()) return {};
  const Value& value = args[0];
  std::size_t pairs = (args.size() - 1) / 2;
  bool exact = sessionExact();
  for (std::size_t p = 0; p < pairs; ++p)
    if (caseMatches(value, args[1 + 2 * p], exact)) return args[2 + 2 * p];
  if (args.size() % 2 == 0) return args.back();
  return {};
}

// --- bell -------------------------------------------------------------------

namespace {
void terminalBell() {
  std::fputc('\a', stdout);
  std::fflush(stdout);
}
Bell& bellSlot() {
  static Bell bell = terminalBell;
  return bell;
}
}  // namespace

Bell setBell(Bell bell) {
  Bell old = std::move(bellSlot());
  bellSlot() = bell ? std::move(bell) : Bell(terminalBell);
  return old;
}

void Chime(const Value& count) {
  int times = count.isNumeric() ? wholePart(count.number()) : 1;
  for (int i = 0; i < times; ++i) bellSlot()();
}

// --- drive ready --------------------------------------------------------------

char defaultDrive() {
  std::error_code ec;
  fs::path cwd = fs::weakly_canonical(fs::current_path(ec), ec);
  if (ec) return 'C';
  const auto& drives = host::platform::processDrives();
  char best = 'C';
  std::size_t bestDepth = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const fs::path* folder = drives.find(letter);
    if (!folder) continue;
    fs::path f = fs::weakly_canonical(*folder, ec);
    if (ec || !within(cwd, f)) continue;
    std::size_t depth = static_cast<std::size_t>(std::distance(f.begin(), f.end()));
    if (depth > bestDepth) {
      best = letter;
      bestDepth = depth;
    }
  }
  return best;
}

std::int64_t DiskDrive_Ready(std::string_view drive, std::string_view prompt, std::string_view caption) {
  std::string letter = drive.empty() ? std::string(1, defaultDrive())
                                     : std::string(drive.substr(0, std::min(sequenceLength(drive[0]), drive.size())));
  std::string root = letter + ":\\";

  auto* h = host::currentHost();
  host::MessageLibrary builtIn;
  const host::MessageLibrary& ln = h && h->goLn ? *h->goLn : builtIn;
  std::string text = " \r" + (prompt.empty() ? ln.PS("00043", root) : std::string(prompt)) + std::string(32, ' ') +
                     "\r ";
  std::string title = caption.empty() ? ln.PS("00044", root) : std::string(caption);

  constexpr int kRetryCancelWarning = host::framework::kMbRetryCancel + host::framework::kMbIconExclamation;  // 53
  // Unattended, the box would answer its default button (Retry) at once and
  // for ever: no one can put a medium in, so a drive that is not ready is -1.
  if (h && h->ui && !h->ui->attended()) return letter.size() == 1 ? freeSpace(letter[0]) : -1;
  for (;;) {
    std::int64_t free = letter.size() == 1 ? freeSpace(letter[0]) : -1;
    if (free != -1) return free;
    // Cancel ends the asking, and so does a box that no one can answer (no UI).
    if (host::framework::messageBox(text, kRetryCancelWarning, title) != host::framework::kMbAnsRetry) return -1;
  }
}

// --- packer's progress --------------------------------------------------------

WorkMessage::WorkMessage(bool totalKnown) : className_(totalKnown ? "frm_workmess2t" : "frm_workmess2") {}

WorkMessage::~WorkMessage() = default;

std::string WorkMessage::text() const {
  std::string t = cmessage1 + host::kCrLf + cmessage2;
  if (className_.back() == 't') t += host::kCrLf + percentText(npercent);
  return t;
}

void WorkMessage::Refresh() {
  if (window_) {
    window_->setText(text());
    return;
  }
  auto* u = currentUi();
  if (!u) return;
  window_ = u->waitWindow(text());
  if (window_) window_->show();
}

WorkMessage* gowkmess() { return packer().window.get(); }

void releaseGowkmess() { packer().window.reset(); }

Value& pitotalsize() { return packer().totalSize; }

void packprocess(std::string_view volume, std::string_view file, double bytesDone, const Value&, const Value&) {
  auto& state = packer();
  bool totalKnown = state.totalSize.isNumeric();
  if (!state.window) state.window = std::make_unique<WorkMessage>(totalKnown);
  WorkMessage& w = *state.window;
  w.cmessage1 = "Vytváří se svazek: " + fn::lower(volume);
  w.cmessage2 = "Komprimovaný soubor: " + fn::lower(file);
  // A total of zero would divide by zero: nothing of it is done yet.
  double total = totalKnown ? state.totalSize.number() : 0.0;
  w.npercent = total != 0 ? bytesDone / total * 100.0 : 0.0;
  w.Refresh();
}

// --- mail client ----------------------------------------------------------------

int StartEmail(std::string_view address) {
  int result = host::platform::StartEmail(address);
  return result > 32 ? 33 : result;
}

}  // namespace frame::qtmtools
