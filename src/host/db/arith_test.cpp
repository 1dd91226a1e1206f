#include "host/db/arith.h"

#include <gtest/gtest.h>

#include <map>

using namespace host::db;

namespace {

// The fields a caller offers: slots by name (as written) and their values.
struct Fields {
  std::map<std::string, int> slots = {{"scena", 0}, {"sklad.scena", 1}, {"goSklPol.socena", 2}, {"snazev", 3},
                                      {"nic", 4},   {"nula", 5},        {"datum", 6}};
  std::vector<Value> values = {Value(Money::fromDouble(100.5)), Value(80.0), Value(std::int64_t{200}),
                               Value("Filtr oleje"), Value(), Value(0.0), Value(Date::ymd(2026, 3, 10))};

  ArithmeticExpr compile(std::string_view text) const {
    return ArithmeticExpr::compile(text, [&](std::string_view name) -> std::optional<int> {
      auto it = slots.find(std::string(name));
      if (it == slots.end()) return std::nullopt;
      return it->second;
    });
  }
  double eval(std::string_view text) const {
    return compile(text).eval([&](int slot) { return values.at(static_cast<std::size_t>(slot)); });
  }
};

std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ArithmeticError& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(Arithmetic, ValidExpressionsGiveTheirValue) {
  const Fields f;
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"42", 42},
      {"0.5", 0.5},
      {".25", 0.25},
      {"scena", 100.5},                            // money
      {"goSklPol.socena", 200},                    // an integer, with a prefix
      {"sklad.scena * 1.25 + 10", 110},
      {"  scena\t- sklad.scena ", 20.5},
      {"1 + 2 * 3", 7},                            // * before +
      {"(1 + 2) * 3", 9},
      {"10 - 4 - 3", 3},                           // left to right
      {"100 / 4 / 5", 5},
      {"-sklad.scena * 2", -160},                  // unary minus binds tightest
      {"-(1 - 3)", 2},
      {"2 * -3", -6},
      {"--4", 4},
      {"((((scena))))", 100.5},
      {"nula * 5", 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(f.eval(c.text), c.value) << c.text;
}

TEST(Arithmetic, ASingleFieldIsKnownAsSuchAndSlotsAreListedOnce) {
  const Fields f;
  EXPECT_EQ(f.compile("sklad.scena").singleField(), 1);
  EXPECT_EQ(f.compile("(sklad.scena)").singleField(), 1);
  EXPECT_FALSE(f.compile("sklad.scena * 1").singleField());
  EXPECT_FALSE(f.compile("-scena").singleField());
  EXPECT_EQ(f.compile("scena + sklad.scena * scena").slots(), (std::vector<int>{0, 1}));
}

TEST(Arithmetic, AnythingButArithmeticIsRefusedWithATextThatSaysWhy) {
  const Fields f;
  const struct {
    const char* text;
    const char* says;
  } cases[] = {
      {"", "je prázdný"},
      {"   ", "je prázdný"},
      {"cena", "pole \"cena\", které neexistuje"},
      {"sklady.scena", "pole \"sklady.scena\", které neexistuje"},
      {"ROUND(scena, 2)", "volá funkci \"ROUND\"; funkce nejsou povoleny"},
      {"EXECSCRIPT ('QUIT')", "volá funkci \"EXECSCRIPT\""},
      {"'abc'", "nepovolený znak \"'\""},
      {"\"abc\"", "nepovolený znak \"\"\""},
      {"scena > 5", "očekává operátor + - * / na pozici 7"},
      {"scena = 5", "očekává operátor"},
      {"scena ^ 2", "očekává operátor"},
      {"scena % 2", "očekává operátor"},
      {"&macro", "nepovolený znak \"&\""},
      {"scena; DELETE FROM sklad", "očekává operátor"},
      {"scena scena", "očekává operátor"},
      {"1e5", "neplatné číslo na pozici 1"},
      {"1.2.3", "neplatné číslo"},
      {"a.b.c", "neplatný název pole"},
      {"sklad->scena", "neplatný název pole"},
      {"scena +", "končí bez operandu"},
      {"* 2", "postrádá operand před operátorem na pozici 1"},
      {"+5", "postrádá operand"},
      {"(1 + 2", "nemá pravou závorku"},
      {"1 + 2)", "nadbytečnou pravou závorku na pozici 6"},
      {"()", "pravou závorku bez operandu"},
      {"[scena]", "nepovolený znak \"[\""},
      {"{^2026-01-01}", "nepovolený znak \"{\""},
  };
  for (const auto& c : cases) {
    const std::string text = errorOf([&] { f.compile(c.text); });
    EXPECT_NE(text.find(c.says), std::string::npos) << c.text << " gave: " << text;
    EXPECT_EQ(text.rfind("Výraz \"", 0), 0u) << text;
  }
}

TEST(Arithmetic, TooLongOrTooDeepIsRefusedBeforeItIsRead) {
  const Fields f;
  EXPECT_NE(errorOf([&] { f.compile(std::string(ArithmeticExpr::kMaxLength + 1, '1')); }).find("je delší než 1000"),
            std::string::npos);
  const std::string deep = std::string(ArithmeticExpr::kMaxDepth + 5, '(') + "1" +
                           std::string(ArithmeticExpr::kMaxDepth + 5, ')');
  EXPECT_NE(errorOf([&] { f.compile(deep); }).find("vnořený hlouběji"), std::string::npos);
  EXPECT_NE(errorOf([&] { f.compile(std::string(ArithmeticExpr::kMaxDepth + 5, '-') + "1"); }).find("vnořený"),
            std::string::npos);
  EXPECT_DOUBLE_EQ(f.eval(std::string(20, '(') + "2" + std::string(20, ')')), 2);
}

TEST(Arithmetic, EvaluationErrorsNameTheirCause) {
  const Fields f;
  const struct {
    const char* text;
    const char* says;
  } cases[] = {
      {"scena / nula", "dělí nulou"},
      {"scena / (sklad.scena - 80)", "dělí nulou"},
      {"snazev * 2", "čte pole \"snazev\", které neobsahuje číslo"},
      {"nic + 1", "čte pole \"nic\", které neobsahuje číslo"},
      {"datum - 1", "čte pole \"datum\""},
  };
  for (const auto& c : cases) {
    auto expr = f.compile(c.text);  // each compiles: the fields exist
    const std::string text = errorOf([&] { expr.eval([&](int slot) { return f.values.at(slot); }); });
    EXPECT_NE(text.find(c.says), std::string::npos) << c.text << " gave: " << text;
  }
  // A result too large to be a number.
  std::string huge = "1";
  for (int i = 0; i < 40; ++i) huge += " * 100000000000";
  EXPECT_NE(errorOf([&] { f.eval(huge); }).find("nedává konečné číslo"), std::string::npos);
}
