// Values of the host: text, number, integer, money, logical, date, date-time,
// memo, null and object references, with the host's empty date and empty
// date-time; property bags and ordered collections.
#pragma once

#include <compare>
#include <cstddef>
#include <concepts>
#include <cstring>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace host::db {

enum class Type : std::uint8_t {
  Null,
  Text,
  Number,
  Integer,
  Money,
  Logical,
  Date,
  DateTime,
  Memo,
  Object,
};

// One-letter type code as the host's TYPE()/VARTYPE() gives it.
char typeLetter(Type t);

// Exact money: ten-thousandths of the currency unit.
class Money {
 public:
  constexpr Money() = default;
  static constexpr Money fromUnits(std::int64_t units) { Money m; m.units_ = units; return m; }
  static Money fromDouble(double d);
  static std::optional<Money> parse(std::string_view text);  // "12.3456", "-5"

  constexpr std::int64_t units() const { return units_; }
  double toDouble() const { return static_cast<double>(units_) / 10000.0; }
  std::string toString() const;  // always four decimals: "12.3400"
  Money round(int decimals) const;  // half away from zero

  friend constexpr Money operator+(Money a, Money b) { return fromUnits(a.units_ + b.units_); }
  friend constexpr Money operator-(Money a, Money b) { return fromUnits(a.units_ - b.units_); }
  friend constexpr Money operator-(Money a) { return fromUnits(-a.units_); }
  Money operator*(double f) const;  // rounded to four decimals
  friend constexpr auto operator<=>(Money a, Money b) = default;

 private:
  std::int64_t units_ = 0;
};

// A calendar date or the host's empty date, which sorts before every date.
class Date {
 public:
  constexpr Date() = default;  // the empty date
  static Date ymd(int year, int month, int day);  // throws Error 9 when invalid
  static constexpr Date fromDays(std::int32_t days) { Date d; d.days_ = days; return d; }
  static std::optional<Date> parseIso(std::string_view text);  // "YYYY-MM-DD", "" = empty

  constexpr bool isEmpty() const { return days_ == kEmpty; }
  constexpr std::int32_t days() const { return days_; }  // days since 1970-01-01
  int year() const;
  int month() const;
  int day() const;
  int dayOfWeek() const;  // 1 Sunday .. 7 Saturday, as the host's DOW()
  std::string iso() const;  // "YYYY-MM-DD", empty date ""
  std::string dtos() const;  // "YYYYMMDD", empty date eight blanks

  friend constexpr Date operator+(Date d, int n) { return d.isEmpty() ? d : fromDays(d.days_ + n); }
  friend constexpr Date operator-(Date d, int n) { return d.isEmpty() ? d : fromDays(d.days_ - n); }
  friend constexpr int operator-(Date a, Date b) { return a.days_ - b.days_; }
  friend constexpr auto operator<=>(Date a, Date b) = default;

 private:
  static constexpr std::int32_t kEmpty = INT32_MIN;
  std::int32_t days_ = kEmpty;
};

// A date and time to the second, or the host's empty date-time.
class DateTime {
 public:
  constexpr DateTime() = default;  // the empty date-time
  static DateTime of(Date d, int hour = 0, int minute = 0, int second = 0);
  static constexpr DateTime fromSeconds(std::int64_t s) { DateTime t; t.secs_ = s; return t; }
  static std::optional<DateTime> parseIso(std::string_view text);  // "YYYY-MM-DD HH:MM:SS", "" = empty

  constexpr bool isEmpty() const { return secs_ == kEmpty; }
  constexpr std::int64_t seconds() const { return secs_; }  // since 1970-01-01 00:00:00
  Date date() const;
  int hour() const;
  int minute() const;
  int second() const;
  std::string iso() const;  // "YYYY-MM-DD HH:MM:SS", empty ""

  friend constexpr DateTime operator+(DateTime t, std::int64_t s) { return t.isEmpty() ? t : fromSeconds(t.secs_ + s); }
  friend constexpr auto operator<=>(DateTime a, DateTime b) = default;

 private:
  static constexpr std::int64_t kEmpty = INT64_MIN;
  std::int64_t secs_ = kEmpty;
};

// Base of every object a value may refer to (property bags, collections,
// business objects of the host layer).
class Object {
 public:
  virtual ~Object() = default;
  virtual std::string className() const { return "Object"; }
};
using ObjectPtr = std::shared_ptr<Object>;

class Value {
 public:
  Value() {}  // null
  Value(std::nullptr_t) {}
  Value(const char* s) : type_(Type::Text) { new (&p_.s) std::string(s); }
  Value(std::string s) : type_(Type::Text) { new (&p_.s) std::string(std::move(s)); }
  Value(std::string_view s) : type_(Type::Text) { new (&p_.s) std::string(s); }
  Value(double d) : type_(Type::Number) { p_.d = d; }
  Value(float d) : type_(Type::Number) { p_.d = static_cast<double>(d); }
  template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>)
  Value(T i) : type_(Type::Integer) { p_.i = static_cast<std::int64_t>(i); }
  Value(bool b) : type_(Type::Logical) { p_.b = b; }
  Value(Money m) : type_(Type::Money) { p_.m = m; }
  Value(Date d) : type_(Type::Date) { p_.dt = d; }
  Value(DateTime t) : type_(Type::DateTime) { p_.ts = t; }
  Value(ObjectPtr o) : type_(Type::Object) { new (&p_.o) ObjectPtr(std::move(o)); }
  template <typename T>
    requires std::derived_from<T, Object>
  Value(std::shared_ptr<T> o) : Value(ObjectPtr(std::move(o))) {}
  Value(const Value& o) : type_(o.type_) { copyFrom(o); }
  // The value moved from keeps its kind (a text of it is left empty).
  Value(Value&& o) noexcept : type_(o.type_) { moveFrom(std::move(o)); }
  ~Value() { destroy(); }
  // A text given a text reuses its storage.
  Value& operator=(const Value& o) {
    if (holdsText() && o.holdsText()) {
      p_.s = o.p_.s;
      type_ = o.type_;
    } else if (!o.holdsStorage()) {
      assignPlain(o);
    } else if (this != &o) {
      // Copied first: the value given may belong to an object this one holds.
      Value copy(o);
      *this = std::move(copy);
    }
    return *this;
  }
  Value& operator=(Value&& o) noexcept {
    if (this == &o) return *this;
    if (holdsText() && o.holdsText()) {
      p_.s = std::move(o.p_.s);
      type_ = o.type_;
    } else if (!o.holdsStorage()) {
      assignPlain(o);
    } else {
      // Taken first: the value given may belong to an object this one holds.
      Value taken(std::move(o));
      destroy();
      type_ = taken.type_;
      moveFrom(std::move(taken));
    }
    return *this;
  }

  static Value memo(std::string s) { Value v(std::move(s)); v.type_ = Type::Memo; return v; }
  // Makes the value this text (kind Text or Memo), reusing the storage of
  // a text it holds.
  void setText(std::string_view s, Type kind = Type::Text) {
    if (holdsText()) {
      p_.s.assign(s.data(), s.size());
    } else if (type_ != Type::Object) {
      new (&p_.s) std::string(s);  // a value of a plain kind holds nothing the text may belong to
    } else {
      std::string t(s);  // made first: the text given may belong to an object this value holds
      destroy();
      new (&p_.s) std::string(std::move(t));
    }
    type_ = kind;
  }
  // Makes the value one of another kind in place; a value of the same kind
  // is overwritten without being made again.
  void setNull() { destroy(); type_ = Type::Null; }
  void setNumber(double d) { destroy(); p_.d = d; type_ = Type::Number; }
  void setInteger(std::int64_t i) { destroy(); p_.i = i; type_ = Type::Integer; }
  void setMoney(Money m) { destroy(); p_.m = m; type_ = Type::Money; }
  void setLogical(bool b) { destroy(); p_.b = b; type_ = Type::Logical; }
  void setDate(Date d) { destroy(); p_.dt = d; type_ = Type::Date; }
  void setDateTime(DateTime t) { destroy(); p_.ts = t; type_ = Type::DateTime; }
  static Value null() { return Value(); }

  Type type() const { return type_; }
  bool isNull() const { return type_ == Type::Null; }
  bool isText() const { return type_ == Type::Text || type_ == Type::Memo; }
  bool isNumeric() const { return type_ == Type::Number || type_ == Type::Integer || type_ == Type::Money; }
  bool isObject() const { return type_ == Type::Object && p_.o != nullptr; }

  // Accessors throw Error 9 (data type mismatch) on a value of another kind;
  // the numeric ones accept every numeric kind.
  const std::string& text() const {
    if (!holdsText()) notText();
    return p_.s;
  }
  double number() const { return type_ == Type::Number ? p_.d : otherNumber(); }
  // Numbers are rounded half away from zero.
  std::int64_t integer() const { return type_ == Type::Integer ? p_.i : otherInteger(); }
  Money money() const;
  bool logical() const;
  Date date() const;  // a date-time gives its date
  DateTime dateTime() const;  // a date gives its midnight
  const ObjectPtr& object() const;
  template <typename T>
  std::shared_ptr<T> as() const {
    return type_ == Type::Object ? std::dynamic_pointer_cast<T>(p_.o) : nullptr;
  }

  // The host's EMPTY(): blank text, zero, false, empty date, null.
  bool empty() const;
  // A readable rendering: text as is, numbers without trailing zeros, dates ISO.
  std::string toString() const;

  // Equality of the same kind; numeric kinds compare by value. Text compares
  // byte for byte (no padding rule; the engine applies the field rules).
  friend bool operator==(const Value& a, const Value& b);
  // Total order used by keys: null first, then by kind; numeric kinds together.
  friend std::strong_ordering compare(const Value& a, const Value& b);

 private:
  // What the value holds, by its kind: the text of a text or memo, the
  // object of an object, else a plain value of eight bytes at most.
  union Payload {
    Payload() : words{} {}
    ~Payload() {}
    std::uint64_t words[4];  // all of it, zero while nothing else is there
    std::string s;
    double d;
    std::int64_t i;
    bool b;
    Money m;
    Date dt;
    DateTime ts;
    ObjectPtr o;
  };
  static_assert(sizeof(double) == 8 && sizeof(Money) == 8 && sizeof(DateTime) == 8 && sizeof(Date) <= 8 &&
                sizeof(Payload) == sizeof(std::string));
  bool holdsText() const { return type_ == Type::Text || type_ == Type::Memo; }
  bool holdsStorage() const { return holdsText() || type_ == Type::Object; }
  // The plain value of another one (of a kind without storage), its eight bytes as they are.
  void copyPlain(const Value& o) { std::memcpy(static_cast<void*>(&p_), static_cast<const void*>(&o.p_), 8); }
  // Becomes a value of a kind without storage; o is read before this
  // value's storage ends, as it may belong to an object this value holds.
  void assignPlain(const Value& o) {
    std::uint64_t plain;
    std::memcpy(&plain, static_cast<const void*>(&o.p_), 8);
    const Type kind = o.type_;
    destroy();
    std::memcpy(static_cast<void*>(&p_), &plain, 8);
    type_ = kind;
  }
  // Into a value that holds nothing, with type_ already set to o's kind.
  void copyFrom(const Value& o) {
    if (holdsText()) new (&p_.s) std::string(o.p_.s);
    else if (type_ == Type::Object) new (&p_.o) ObjectPtr(o.p_.o);
    else copyPlain(o);
  }
  void moveFrom(Value&& o) noexcept {
    if (holdsText()) new (&p_.s) std::string(std::move(o.p_.s));
    else if (type_ == Type::Object) new (&p_.o) ObjectPtr(std::move(o.p_.o));
    else copyPlain(o);
  }
  // Ends the storage the value holds (its kind is set again after).
  void destroy() {
    if (holdsStorage()) release();
  }
  void release();
  // The accessors for a value of another kind than the one they read at once.
  [[noreturn]] static void notText();
  double otherNumber() const;
  std::int64_t otherInteger() const;

  Payload p_;
  Type type_ = Type::Null;
};

// The host's property bag: members added at run time, names case-insensitive,
// kept in the order they were added.
class Bag : public Object {
 public:
  // A member as the bag shows it: its name and its value.
  using Member = std::pair<const std::string&, const Value&>;
  // The members in their order, read through the bag (so a member added
  // while they are looked at is among them).
  class Members {
   public:
    class iterator {
     public:
      using value_type = Member;
      using difference_type = std::ptrdiff_t;
      iterator(const Bag* bag, std::size_t at) : bag_(bag), at_(at) {}
      Member operator*() const { return {bag_->name(at_), bag_->value(at_)}; }
      iterator& operator++() { ++at_; return *this; }
      friend bool operator==(const iterator& a, const iterator& b) { return a.at_ == b.at_; }

     private:
      const Bag* bag_;
      std::size_t at_;
    };
    explicit Members(const Bag& bag) : bag_(&bag) {}
    std::size_t size() const { return bag_->size(); }
    bool empty() const { return bag_->size() == 0; }
    Member operator[](std::size_t i) const { return {bag_->name(i), bag_->value(i)}; }
    Member front() const { return (*this)[0]; }
    Member back() const { return (*this)[size() - 1]; }
    iterator begin() const { return {bag_, 0}; }
    iterator end() const { return {bag_, bag_->size()}; }

   private:
    const Bag* bag_;
  };

  Bag() = default;
  // A copy shares the names of the members with its original (one block of
  // names and their index, never changed while shared) and has values of
  // its own; the names are copied when either bag gains or loses a member.
  Bag(const Bag& o);
  Bag(Bag&& o) noexcept = default;
  // A bag with the members of another one (sharing their names) and the
  // given values in their order, one for each member (Error 11 otherwise).
  // A large one (16 members or more) is made and goes as a row's bag does
  // (see row()), its values copied into the list it takes.
  Bag(const Bag& shape, const std::vector<Value>& values);
  // The same with the values moved in.
  Bag(const Bag& shape, std::vector<Value>&& values);
  Bag& operator=(const Bag& o);
  Bag& operator=(Bag&& o) noexcept = default;
  static std::shared_ptr<Bag> make() { return std::make_shared<Bag>(); }
  std::string className() const override { return "Empty"; }

  bool has(std::string_view name) const;
  // Adds the member or overwrites it.
  Bag& set(std::string_view name, Value v);
  // Overwrites the member at a position (0-based) when it bears this very
  // name, else does as set(name, v): a caller that knows a bag's shape skips
  // the look-up by name.
  Bag& setAt(std::size_t position, std::string_view name, Value v);
  // Adds the member only when it is missing (the host's ADDPROPERTY on an existing one keeps the value).
  Bag& add(std::string_view name, Value v = Value());
  // Adds members that the caller has looked up and found missing, none of
  // them named twice, in their order: one step for many new members.
  Bag& addMissing(std::vector<std::pair<std::string, Value>>&& members);
  bool remove(std::string_view name);
  // Throws Error 1734 (property not found) when missing.
  const Value& get(std::string_view name) const;
  const Value* find(std::string_view name) const;
  Value getOr(std::string_view name, Value fallback) const;
  Type typeOf(std::string_view name) const;  // Type::Null also when missing
  std::size_t size() const { return values_.size(); }
  // The member at a position (0-based, below size()).
  const std::string& name(std::size_t i) const { return names_->list[i]; }
  const Value& value(std::size_t i) const { return values_[i]; }
  Members members() const { return Members(*this); }
  // Whether two bags share one block of member names (a copy and its
  // original until either gains or loses a member).
  bool sharesNames(const Bag& o) const { return names_ && names_ == o.names_; }
  // Takes the block of names of another bag whose names are this bag's
  // names in the same order, spelled alike (true then); the values stay.
  // Bags made alike one by one thus come to share their names.
  bool shareNamesOf(const Bag& o);
  // Gains the members that a wider bag has after this bag's own: when the
  // wider bag's first members are this bag's in the same order, spelled
  // alike (a bag made from this one's shape by adding members), this bag
  // takes the wider bag's block of names and, for the members it lacks,
  // copies of the wider bag's values (true then); else nothing changes.
  // Bags grown alike thus share their names without copying them.
  bool growLike(const Bag& wider);
  // Puts values into the members in their order, one value for each member
  // (Error 11 otherwise); the names stay as they are.
  Bag& assign(std::vector<Value>&& values);
  Bag& assign(const std::vector<Value>& values);
  // Shallow copy of the members.
  std::shared_ptr<Bag> clone() const;

  // The bag of a row read from a table: the members of `shape` (sharing its
  // names) and the values given, moved in (one for each member, Error 11
  // otherwise). When it goes, its list of values is kept in the thread
  // that frees it, with the storage of its texts, for a row of the same
  // shape read next there: spareValues hands it out.
  static std::shared_ptr<Bag> row(const Bag& shape, std::vector<Value>&& values);
  // A list of values of a freed row bag of this shape kept in this thread,
  // taken from there (empty when none is kept). Its values are those of the
  // freed row (objects and long texts released): a reader puts a value into
  // each of them, which reuses the storage of the texts.
  static std::vector<Value> spareValues(const Bag& shape);
  // The bytes that the lists kept in this thread hold (their values and
  // the storage of their texts), never above kSpareBytes.
  static std::size_t spareBytes();
  static constexpr std::size_t kSpareBytes = std::size_t{8} << 20;
  ~Bag() override;

 private:
  struct Spare;
  // The names of the members in their order, and for a large bag their
  // positions by the names, hashed without regard to case (open addressing;
  // a slot holds the name's hash in its high half and its position + 1 in
  // the low one, 0 when empty, so that a look-up reads only the names whose
  // hash is the one sought; no slots: not made yet). With the index, the
  // positions found last by the address of the name looked up (callers ask
  // by the same few names again and again): a slot holds the address in its
  // low 48 bits and the position in the high 16; the name there is compared
  // before the position is taken, so a slot that tells wrong costs only the
  // comparison. Slots are read and written as atomic words: names shared by
  // bags in several threads are looked up alike in all of them.
  struct Names {
    static constexpr std::size_t kSeen = 32;
    std::vector<std::string> list;
    std::vector<std::uint64_t> table;
    std::vector<std::uint64_t> seen;
    void index();
    void insert(std::string_view name, std::size_t position);
    void insert(std::uint32_t hash, std::size_t position);
  };
  // Position of a member, or npos. Small bags are searched in order; a large
  // one makes the index of its names at its first lookup.
  // A look-up through the index leaves the name's hash in `hash` when given.
  std::size_t position(std::string_view name, std::optional<std::uint32_t>* hash = nullptr) const;
  // The names, to be shared with another bag: a large bag's are indexed
  // first, so that names in several bags' hands never change.
  const std::shared_ptr<Names>& shared() const;
  // The names, this bag's own, to be changed.
  Names& own();
  void checkValues(std::size_t count) const;

  std::shared_ptr<Names> names_;  // null until the first member
  std::vector<Value> values_;
  bool row_ = false;  // made by row(): its list of values is kept when it goes
};
using BagPtr = std::shared_ptr<Bag>;

// The host's collection: items by position (1-based) and optionally by text key.
// Keys compare case-sensitively, as the host's collection does.
class Collection : public Object {
 public:
  static std::shared_ptr<Collection> make() { return std::make_shared<Collection>(); }
  std::string className() const override { return "Collection"; }

  // Throws Error 2062 when the key is already there.
  void add(Value item, std::string_view key = {});
  std::size_t count() const { return items_.size(); }
  bool hasKey(std::string_view key) const;
  // Position of a key, 0 when missing.
  std::size_t indexOf(std::string_view key) const;
  const Value& item(std::size_t position) const;  // 1-based; Error 2061 when out of range
  const Value& item(std::string_view key) const;   // Error 2061 when missing
  Value& itemRef(std::size_t position);
  std::string key(std::size_t position) const;
  void remove(std::size_t position);
  bool remove(std::string_view key);
  void clear();

 private:
  // The positions of the keys once a linear search would cost more than a
  // look-up (built when first needed, dropped when an item is removed).
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  static constexpr std::size_t kLinearKeys = 8;
  void indexKeys() const;

  std::vector<std::pair<std::string, Value>> items_;
  mutable std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>> keyIndex_;
  mutable bool keysIndexed_ = false;
};
using CollectionPtr = std::shared_ptr<Collection>;

// Lower-case an ASCII identifier (aliases, field names, member names).
std::string lowerName(std::string_view s);
std::string upperName(std::string_view s);
// Names compared and hashed without regard to the case of ASCII letters.
bool sameName(std::string_view a, std::string_view b);
std::uint32_t nameHash(std::string_view name);

}  // namespace host::db
