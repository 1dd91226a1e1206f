/*
 * Checks how a C++ function name becomes the host's name of a procedure, and how caught exceptions
 * become an ErrorInfo. The name tests collect real std::source_location values from many kinds of
 * function and pass them to procedureName. The error tests throw inside catchIt, which calls
 * caught with its caller's place as the trap, so they can tell the site of the raise from the site
 * of the trap.
 */
#include "host/session/errors.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "host/db/error.h"

namespace host::frame {

// Stand-ins for the program's classes: each answers where it was asked from.
struct data_063 {
  data_063() : made(std::source_location::current()) {}
  // The object is gone when the test looks at the result, so the location is written through a
  // pointer to a variable outside it.
  ~data_063() { *destroyedAt = std::source_location::current(); }
  static std::source_location _open_tables() { return std::source_location::current(); }
  std::source_location fromLambda() {
    // The location is taken inside the lambda, whose own name must not appear in the result.
    return [] { return std::source_location::current(); }();
  }
  template <typename T>
  std::vector<T> withTemplate(const std::vector<T>&) {
    // The return value is a vector, so that a return type with template arguments stands before
    // the name; the location therefore has to leave through a member.
    last = std::source_location::current();
    return {};
  }
  std::source_location operator()() const { return std::source_location::current(); }

  std::source_location made;
  std::source_location last;
  // Points to the object's own member by default, which is still alive while the destructor body
  // runs, so objects such as obj need no setup.
  std::source_location* destroyedAt = &last;
};

// Its argument in the test, std::string, has scopes and angle brackets of its own, which must not
// be taken for part of the name.
template <typename T>
struct holder {
  static std::source_location get() { return std::source_location::current(); }
};

std::source_location freeFunction(int, const std::string&) { return std::source_location::current(); }

}  // namespace host::frame

namespace {
// Sits in an unnamed namespace, which the compiler writes into the function name and procedureName
// has to drop.
std::source_location hidden() { return std::source_location::current(); }
}  // namespace

std::source_location globalFunction() { return std::source_location::current(); }

using namespace host;

TEST(ProcedureName, HostStyleNamesOfFunctions) {
  frame::data_063 obj;
  obj.withTemplate(std::vector<int>{});
  // Declared outside the block so that it outlives gone, whose destructor fills it at the closing
  // brace.
  std::source_location destroyed;
  {
    frame::data_063 gone;
    gone.destroyedAt = &destroyed;
  }
  struct Case {
    std::source_location where;
    const char* expected;
  };
  const Case cases[] = {
      {frame::data_063::_open_tables(), "data_063._open_tables"},
      {obj.made, "data_063.init"},
      {destroyed, "data_063.destroy"},
      {obj.fromLambda(), "data_063.fromLambda"},
      {obj.last, "data_063.withTemplate"},
      {obj(), "data_063.operator()"},
      {frame::holder<std::string>::get(), "holder.get"},
      {frame::freeFunction(1, ""), "freeFunction"},
      {hidden(), "hidden"},
      {globalFunction(), "globalFunction"},
  };
  // The raw function name is printed on failure, because its form depends on the compiler.
  for (const auto& c : cases) EXPECT_EQ(procedureName(c.where), c.expected) << c.where.function_name();
}

namespace brandx {
struct zak_x {
  static std::source_location m() { return std::source_location::current(); }
};
std::source_location f() { return std::source_location::current(); }
}  // namespace brandx

TEST(ProcedureName, ANamespaceMadeKnownIsLeftOut) {
  // Unknown, the namespace reads as a class.
  EXPECT_EQ(procedureName(brandx::f()), "brandx.f");
  // The mixed case is deliberate: names are stored and compared in lower case. The list is static
  // and nothing here removes a name, so the check of the unknown namespace has to come first.
  addProgramNamespace("BrandX");
  EXPECT_EQ(procedureName(brandx::f()), "f");
  EXPECT_EQ(procedureName(brandx::zak_x::m()), "zak_x.m");
}

namespace {

struct Checker {
  // Holds the line of check(), which must stay directly below. The test also expects fail() two
  // lines further down, so moving or inserting lines here breaks it.
  static constexpr int kLine = __LINE__ + 1;
  void check() { refuse(); }
  void checkWith() { refuse(db::Value("Zakázka nebyla nalezena")); }
  void fail() { raise(1925, "Unknown member OVZK"); }
};

// The default argument is evaluated where catchIt is called, so the trap site is the line of the
// test and not a line in this helper.
ErrorInfo catchIt(const std::function<void()>& f, std::source_location trap = std::source_location::current()) {
  try {
    f();
  } catch (...) {
    return caught(std::current_exception(), trap);
  }
  // Reached only when f returns normally; the empty ErrorInfo lets the test go on after the
  // failure is noted.
  ADD_FAILURE() << "nothing was thrown";
  return {};
}

}  // namespace

TEST(Errors, RefusalAndRaisedErrorsCarryTheirRaiseSite) {
  Checker c;
  const int line = Checker::kLine;

  auto r = catchIt([&] { c.check(); });
  EXPECT_EQ(r.number, kRefusal);
  EXPECT_TRUE(isRefusal(r));
  EXPECT_EQ(r.procedure, "Checker.check");
  EXPECT_EQ(r.line, line);
  // Without a user value the message falls back to the standard text, while userValue itself stays
  // null.
  EXPECT_TRUE(r.userValue.isNull());
  EXPECT_EQ(r.message, kRefusalMessage);

  auto w = catchIt([&] { c.checkWith(); });
  EXPECT_EQ(w.number, kRefusal);
  EXPECT_EQ(w.userValue.text(), "Zakázka nebyla nalezena");
  EXPECT_EQ(w.procedure, "Checker.checkWith");

  auto e = catchIt([&] { c.fail(); });
  EXPECT_EQ(e.number, 1925);
  EXPECT_FALSE(isRefusal(e));
  EXPECT_EQ(e.message, "Unknown member OVZK");
  EXPECT_EQ(e.procedure, "Checker.fail");
  // The line is that of the raise in fail(), although the trap site was passed to caught too: a
  // site already known wins.
  EXPECT_EQ(e.line, line + 2);
}

TEST(Errors, OtherExceptionsTakeTheTrapSite) {
  struct Case {
    std::function<void()> thrower;
    int number;
    std::string message;
  };
  const Case cases[] = {
      {[] { throw db::Error(db::err::kAliasNotFound, "Alias 'AOZAK' is not found"); }, 13,
       "Alias 'AOZAK' is not found"},
      {[] { throw std::out_of_range("vector::at"); }, kInternalError, "Internal failure: vector::at"},
      {[] { throw std::bad_alloc(); }, kOutOfMemory, "There is not enough memory to complete this operation"},
      {[] { throw 42; }, kInternalError, "Internal failure of an unknown kind"},
  };
  for (const auto& c : cases) {
    // Must stay directly above the call of catchIt, as it computes the number of that next line.
    int line = __LINE__ + 1;
    auto e = catchIt(c.thrower);
    EXPECT_EQ(e.number, c.number);
    EXPECT_EQ(e.message, c.message);
    // This is the class and method that the TEST macro of GoogleTest generates from the two names
    // given to it.
    EXPECT_EQ(e.procedure, "Errors_OtherExceptionsTakeTheTrapSite_Test.TestBody");
    EXPECT_EQ(e.line, line);
  }
}

TEST(Errors, AHostErrorMadeWithoutASiteTakesTheTrapSite) {
  ErrorInfo info;
  info.number = 1733;
  info.message = "Class definition X is not found";
  int line = __LINE__ + 1;
  // The info has no procedure, and caught takes that as the sign of an unknown site: it fills in
  // both procedure and line from the trap.
  auto e = catchIt([&] { throw HostError(info); });
  EXPECT_EQ(e.number, 1733);
  EXPECT_EQ(e.line, line);
  EXPECT_FALSE(e.procedure.empty());
}

TEST(Errors, ConflictText) {
  ErrorInfo e;
  e.number = 12;
  e.message = "Variable 'LCX' is not found";
  e.procedure = "data_063._open_tables";
  e.line = 118;
  EXPECT_EQ(conflictText(e),
            "Konflikt:\r\nP: data_063._open_tables\r\nL: 118\r\nE: 12 - Variable 'LCX' is not found");
}
