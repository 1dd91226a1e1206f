#include "host/db/dbf/dbf_store.h"

#include <bit>
#include <cstring>

#include "host/db/error.h"
#include "host/platform/codepage.h"
#include "host/platform/winpath.h"

namespace host::db::dbf {

namespace {

constexpr std::uint64_t kWriterByte = std::uint64_t{1} << 40;
constexpr std::uint64_t kReadersByte = kWriterByte + 1;
constexpr std::int32_t kJulianDayOf1970 = 2440588;

std::uint64_t fnv(std::string_view s) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

// A number as index keys hold it: the bytes of a double, high byte first,
// the sign bit set for positive numbers and every bit inverted for negative
// ones, so that the bytes sort as the numbers do.
std::string numberKey(double d) {
  if (d == 0.0) d = 0.0;
  auto bits = std::bit_cast<std::uint64_t>(d);
  bits = (bits >> 63) ? ~bits : bits | (std::uint64_t{1} << 63);
  std::string k(8, '\0');
  for (int i = 0; i < 8; ++i) k[static_cast<std::size_t>(i)] = static_cast<char>((bits >> (56 - 8 * i)) & 0xFF);
  return k;
}

struct KeyShape {
  int length;
  char fill;
};

KeyShape keyShape(const KeyExpr& k, const std::string& tag) {
  switch (k.type()) {
    case Type::Text:
      if (k.width() < 1 || k.width() > kMaxKeyLength)
        throw Error(err::kSyntax, "Tag " + upperName(tag) + " needs a text key of one width from 1 to " +
                                      std::to_string(kMaxKeyLength) + " characters");
      return {k.width(), ' '};
    case Type::Number:
    case Type::Integer:
    case Type::Money:
    case Type::Date: return {8, '\0'};
    default:
      throw Error(err::kSyntax, "Tag " + upperName(tag) + " needs a key of text, number or date");
  }
}

// The bytes of a key value; a search key of text is not padded, so that it
// finds the keys it begins.
std::string keyBytes(const KeyExpr& k, int length, const Value& v, bool search) {
  switch (k.type()) {
    case Type::Text:
    case Type::Memo: {
      std::string bytes = cp::utf8ToCp1250(v.isNull() ? std::string() : v.text());
      if (!search) bytes.resize(static_cast<std::size_t>(length), ' ');
      return bytes;
    }
    case Type::Date: {
      Date d = v.isNull() ? Date() : v.date();
      return numberKey(d.isEmpty() ? 0.0 : static_cast<double>(d.days() + kJulianDayOf1970));
    }
    default: return numberKey(v.isNull() ? 0.0 : v.number());
  }
}

bool validTagName(std::string_view n) {
  if (n.empty() || n.size() > 10) return false;
  for (char c : n)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return !(n[0] >= '0' && n[0] <= '9');
}

void checkTag(const TagDef& t, const Layout& layout) {
  if (!validTagName(t.name)) throw Error(err::kSyntax, "Tag name " + upperName(t.name) + " is not a name of up to 10 characters");
  if (t.expr.size() > 220) throw Error(err::kSyntax, "The key of tag " + upperName(t.name) + " is longer than 220 characters");
  keyShape(KeyExpr::compile(t.expr, layout), t.name);
}

std::filesystem::path indexFileOf(const std::filesystem::path& table) {
  std::string ext = table.extension().string();
  bool upper = ext.size() > 1 && ext[1] >= 'A' && ext[1] <= 'Z';
  auto cdx = table;
  cdx.replace_extension(upper ? ".CDX" : ".cdx");
  // An index file that exists under another case is that one.
  if (auto found = platform::resolveExisting(cdx.filename().string(), table.parent_path())) return *found;
  return cdx;
}

}  // namespace

// The readers' byte: shared by readers for the length of one call, held
// alone by the writer while it writes the files.
class DbfTable::Readers {
 public:
  Readers(const DbfTable& t, bool exclusive) : t_(const_cast<DbfTable&>(t)) {
    if (!t_.dbf_.lock(kReadersByte, exclusive, t_.busyMs_))
      throw Error(err::kFileInUse, "File " + t_.path_.string() + (exclusive ? " is read" : " is being written") +
                                       " by another for more than " + std::to_string(t_.busyMs_) + " ms");
  }
  ~Readers() { t_.dbf_.unlock(kReadersByte); }
  Readers(const Readers&) = delete;
  Readers& operator=(const Readers&) = delete;

 private:
  DbfTable& t_;
};

DbfTable::DbfTable(std::filesystem::path file, std::string name, Clock clock, int busyMs)
    : path_(std::move(file)),
      name_(std::move(name)),
      clock_(std::move(clock)),
      busyMs_(busyMs),
      dbf_(path_, File::Mode::ReadOnlyIfNeeded) {
  // Uses and record locks of the engine under an id made from the file, which
  // every program on the data root makes alike; the ids lie above those of the
  // engine's own tables (the data root's and those of folders outside it).
  std::error_code ec;
  auto canonical = std::filesystem::weakly_canonical(path_, ec);
  lockId_ = static_cast<std::int64_t>((std::uint64_t{3} << 29) | (fnv((ec ? path_ : canonical).string()) & ((1u << 29) - 1)));
  Readers lock(*this, false);
  if (dbf_.size() < kHeaderFixed + 1)
    throw Error(err::kStorage, "Table file " + path_.string() + " is damaged or not a dBASE table: it is too short");
  HeaderInfo info = headerInfo(dbf_.read(0, kHeaderFixed));
  format_ = RecordFormat::parse(dbf_.read(0, std::max<std::size_t>(info.headerLength, kHeaderFixed + 1)), path_.string());
  layout_ = format_.layout();
  headerLength_ = info.headerLength;
  flags_ = info.flags;
  if (flags_ & kHasStructuralIndex) {
    auto cdx = indexFileOf(path_);
    if (!std::filesystem::exists(cdx))
      throw Error(err::kFileNotFound, "The structural index file " + cdx.string() + " of table " + path_.string() +
                                          " does not exist");
    cdx_.emplace(cdx, File::Mode::ReadOnlyIfNeeded);
    IndexFile index(*cdx_);
    loadTags(index);
  }
}

DbfTable::~DbfTable() {
  if (writer_) dbf_.unlock(kWriterByte);
}

void DbfTable::loadTags(IndexFile& index) {
  for (auto& t : index.tags()) {
    bool known = false;
    for (const auto& k : tags_) known = known || k.header == t.header;
    if (known) continue;
    const std::string where = "Tag " + t.name + " of " + (cdx_ ? cdx_->path().string() : path_.string());
    if (!t.plain) throw Error(err::kStorage, where + " is unique, filtered or descending; only plain ascending tags are kept");
    std::optional<KeyExpr> k;
    try {
      k = KeyExpr::compile(t.expr, layout_);
    } catch (const Error& e) {
      throw Error(err::kStorage, where + " has the key '" + t.expr + "', which cannot be kept here: " + e.what());
    }
    KeyShape shape = keyShape(*k, t.name);
    if (shape.length != t.keyLength)
      throw Error(err::kStorage, where + " has keys of " + std::to_string(t.keyLength) + " bytes where its key '" +
                                     t.expr + "' gives " + std::to_string(shape.length));
    t.fill = shape.fill;
    layout_.tag(lowerName(t.name), t.expr);
    keys_.push_back(*k);
    tags_.push_back(t);
    std::set<std::pair<std::string, std::int64_t>> keys;
    for (const auto& [recno, bytes] : pending_) keys.emplace(key(static_cast<int>(tags_.size()) - 1, format_.decode(bytes)), recno);
    pendingKeys_.push_back(std::move(keys));
  }
}

bool DbfTable::readOnly() const { return !dbf_.writable() || (cdx_ && !cdx_->writable()); }

void DbfTable::requireWritable() const {
  if (readOnly()) throw Error(err::kReadOnly, "File " + path_.string() + " is read-only");
}

std::int64_t DbfTable::storedCount() const {
  auto b = dbf_.read(4, 4);
  return static_cast<std::int64_t>(getLe(b, 0, 4));
}

std::int64_t DbfTable::count() const { return writer_ ? base_ + appended_ : storedCount(); }

std::optional<std::string> DbfTable::record(std::int64_t recno, std::int64_t count) const {
  if (recno < 1 || recno > count) return std::nullopt;
  auto p = pending_.find(recno);
  if (p != pending_.end()) return p->second;
  return fileRecord(recno);
}

std::string DbfTable::fileRecord(std::int64_t recno) const {
  return dbf_.read(headerLength_ + static_cast<std::uint64_t>(recno - 1) * format_.recordLength(),
                   format_.recordLength());
}

StoredRow DbfTable::row(std::int64_t recno, const std::string& bytes) {
  StoredRow r;
  r.recno = recno;
  r.deleted = RecordFormat::deleted(bytes);
  r.values = format_.decode(bytes);
  auto h = fnv(bytes);
  auto [it, added] = seen_.try_emplace(recno, Seen{h, 0});
  if (!added && it->second.hash != h) {  // another writer changed the row since it was read here
    it->second.hash = h;
    ++it->second.version;
  }
  r.version = it->second.version;
  return r;
}

std::string DbfTable::key(int tag, const Value& v, bool search) const {
  const auto t = static_cast<std::size_t>(tag);
  return keyBytes(keys_[t], tags_[t].keyLength, v, search);
}

std::string DbfTable::key(int tag, const std::vector<Value>& values) const {
  return key(tag, keys_[static_cast<std::size_t>(tag)].eval(values), false);
}

std::int64_t DbfTable::recCount() {
  if (writer_) return count();
  Readers lock(*this, false);
  return count();
}

std::optional<StoredRow> DbfTable::read(std::int64_t recno) {
  Readers lock(*this, false);
  auto bytes = record(recno, count());
  if (!bytes) return std::nullopt;
  return row(recno, *bytes);
}

std::vector<StoredRow> DbfTable::scan(int tag, Dir dir, const Position* from, bool skipDeleted, std::size_t limit) {
  std::vector<StoredRow> out;
  if (limit == 0) return out;
  const bool forward = dir == Dir::Forward;
  Readers lock(*this, false);
  const std::int64_t n = count();
  if (tag < 0) {
    std::int64_t r = !from ? (forward ? 1 : n) : from->recno < 1 ? (forward ? n + 1 : n) : from->recno + (forward ? 1 : -1);
    for (; r >= 1 && r <= n && out.size() < limit; r += forward ? 1 : -1) {
      auto bytes = record(r, n);
      if (bytes && !(skipDeleted && RecordFormat::deleted(*bytes))) out.push_back(row(r, *bytes));
    }
    return out;
  }
  std::optional<IndexEntry> bound;
  if (from) bound = IndexEntry{key(tag, from->key, false), static_cast<std::uint32_t>(std::max<std::int64_t>(from->recno, 0))};
  collect(tag, forward, bound ? &*bound : nullptr, skipDeleted, limit, out);
  return out;
}

std::optional<StoredRow> DbfTable::lowerBound(int tag, const Value& k, bool skipDeleted) {
  std::vector<StoredRow> out;
  Readers lock(*this, false);
  IndexEntry bound{key(tag, k, true), 0};
  collect(tag, true, &bound, skipDeleted, 1, out);
  if (out.empty()) return std::nullopt;
  return std::move(out.front());
}

void DbfTable::collect(int tag, bool forward, const IndexEntry* bound, bool skipDeleted, std::size_t limit,
                       std::vector<StoredRow>& out) {
  const auto t = static_cast<std::size_t>(tag);
  const std::int64_t n = count();
  // The rows written in the open batch come from their own keys, merged into the file's order.
  const auto& mine = pendingKeys_.at(t);
  using Key = std::pair<std::string, std::int64_t>;
  auto it = !bound ? (forward ? mine.begin() : mine.end())
                   : forward ? mine.upper_bound(Key{bound->key, bound->recno}) : mine.lower_bound(Key{bound->key, bound->recno});
  auto hasOwn = [&] { return forward ? it != mine.end() : it != mine.begin(); };
  auto ownNext = [&]() -> const Key& { return forward ? *it : *std::prev(it); };
  auto passOwn = [&] { forward ? ++it : --it; };
  auto take = [&](std::int64_t recno, const std::string& bytes) {
    if (!(skipDeleted && RecordFormat::deleted(bytes))) out.push_back(row(recno, bytes));
    return out.size() < limit;
  };
  auto takeOwn = [&] {
    std::int64_t recno = ownNext().second;
    passOwn();
    return take(recno, pending_.at(recno));
  };
  bool more = true;
  if (cdx_) {
    IndexFile index(*cdx_);
    index.walk(tags_[t], forward, bound, [&](const IndexEntry& e) {
      const auto recno = static_cast<std::int64_t>(e.recno);
      if (recno > n || pending_.count(recno)) return true;  // written in the batch, or not stored
      while (hasOwn()) {
        int c = compareEntries(ownNext().first, static_cast<std::uint32_t>(ownNext().second), e.key, e.recno);
        if (forward ? c > 0 : c < 0) break;
        if (!(more = takeOwn())) return false;
      }
      auto bytes = record(recno, n);
      return more = bytes ? take(recno, *bytes) : true;
    });
  }
  while (more && hasOwn()) more = takeOwn();
}

// ---- writes ----

template <typename Write>
auto DbfTable::write(Write w) {
  requireWritable();
  const bool own = depth_ == 0;
  if (own) beginBatch();
  try {
    takeWriter();
    auto result = [&] {
      Readers lock(*this, false);
      return w();
    }();
    if (own) commitBatch();
    return result;
  } catch (...) {
    if (own) rollbackBatch();
    throw;
  }
}

void DbfTable::takeWriter() {
  if (writer_) return;
  if (!dbf_.lock(kWriterByte, true, busyMs_))
    throw Error(err::kFileInUse, "File " + path_.string() + " is in use by another writer for more than " +
                                     std::to_string(busyMs_) + " ms");
  writer_ = true;
  try {
    Readers lock(*this, false);
    base_ = storedCount();
    appended_ = 0;
    // Another writer may have made the index file or a tag since this table was opened.
    flags_ = headerInfo(dbf_.read(0, kHeaderFixed)).flags;
    if ((flags_ & kHasStructuralIndex) && !cdx_) cdx_.emplace(indexFileOf(path_), File::Mode::ReadOnlyIfNeeded);
    if (cdx_) {
      IndexFile index(*cdx_);
      loadTags(index);
    }
  } catch (...) {
    releaseWriter();
    throw;
  }
}

void DbfTable::releaseWriter() {
  if (!writer_) return;
  dbf_.unlock(kWriterByte);
  writer_ = false;
}

void DbfTable::put(std::int64_t recno, std::string bytes) {
  auto& level = levels_.back();
  auto had = pending_.find(recno);
  level.rows.try_emplace(recno, had == pending_.end() ? std::nullopt : std::optional<std::string>(had->second));
  auto s = seen_.find(recno);
  level.seen.try_emplace(recno, s == seen_.end() ? std::nullopt : std::optional<Seen>(s->second));
  auto values = format_.decode(bytes);
  for (std::size_t t = 0; t < tags_.size(); ++t) {
    if (had != pending_.end()) pendingKeys_[t].erase({key(static_cast<int>(t), format_.decode(had->second)), recno});
    pendingKeys_[t].emplace(key(static_cast<int>(t), values), recno);
  }
  const bool known = s != seen_.end();
  auto& seen = seen_[recno];
  seen.hash = fnv(bytes);
  if (known) ++seen.version;
  pending_[recno] = std::move(bytes);
  ++changes_;
}

StoredRow DbfTable::append(std::vector<Value> values) {
  return write([&] {
    const std::int64_t recno = base_ + appended_ + 1;
    if (recno > 0xFFFFFFFFll) throw Error(err::kStorage, "Table file " + path_.string() + " is full");
    put(recno, format_.encode(values, false));
    ++appended_;
    return row(recno, pending_.at(recno));
  });
}

bool DbfTable::update(std::int64_t recno, const FieldChanges& changes, std::optional<std::int64_t> expectVersion) {
  return write([&] {
    auto bytes = record(recno, count());
    if (!bytes) return false;
    StoredRow now = row(recno, *bytes);
    if (expectVersion && now.version != *expectVersion) return false;
    if (changes.empty()) return true;
    for (const auto& [field, v] : changes) now.values[static_cast<std::size_t>(field)] = v;
    put(recno, format_.encode(now.values, now.deleted));
    return true;
  });
}

bool DbfTable::setDeleted(std::int64_t recno, bool deleted, std::optional<std::int64_t> expectVersion) {
  return write([&] {
    auto bytes = record(recno, count());
    if (!bytes) return false;
    StoredRow now = row(recno, *bytes);
    if (expectVersion && now.version != *expectVersion) return false;
    std::string changed = *bytes;
    changed[0] = deleted ? '*' : ' ';
    put(recno, std::move(changed));
    return true;
  });
}

void DbfTable::beginBatch() {
  ++depth_;
  levels_.push_back(Level{appended_, {}, {}});
}

void DbfTable::commitBatch() {
  if (depth_ == 0) return;
  if (depth_ > 1) {
    // The level below takes over what this one found first.
    Level top = std::move(levels_.back());
    levels_.pop_back();
    for (auto& [recno, was] : top.rows) levels_.back().rows.try_emplace(recno, std::move(was));
    for (auto& [recno, was] : top.seen) levels_.back().seen.try_emplace(recno, was);
    --depth_;
    return;
  }
  if (writer_ && !pending_.empty()) flush();  // on failure the batch stays open, to be rolled back
  pending_.clear();
  for (auto& keys : pendingKeys_) keys.clear();
  levels_.clear();
  appended_ = 0;
  depth_ = 0;
  releaseWriter();
}

void DbfTable::rollbackBatch() {
  if (depth_ == 0) return;
  Level top = std::move(levels_.back());
  levels_.pop_back();
  for (auto& [recno, was] : top.rows) {
    auto now = pending_.find(recno);
    for (std::size_t t = 0; t < tags_.size(); ++t) {
      if (now != pending_.end()) pendingKeys_[t].erase({key(static_cast<int>(t), format_.decode(now->second)), recno});
      if (was) pendingKeys_[t].emplace(key(static_cast<int>(t), format_.decode(*was)), recno);
    }
    if (was) pending_[recno] = std::move(*was);
    else pending_.erase(recno);
  }
  for (auto& [recno, was] : top.seen) {
    if (was) seen_[recno] = *was;
    else seen_.erase(recno);
  }
  appended_ = top.appendedBefore;
  ++changes_;
  if (--depth_ == 0) releaseWriter();
}

void DbfTable::flush() {
  Readers lock(*this, true);
  // The index first, in memory: a key that does not match leaves both files as they were.
  std::optional<IndexFile> index;
  if (cdx_ && !tags_.empty()) index.emplace(*cdx_);
  if (index) {
    for (const auto& [recno, bytes] : pending_) {
      auto values = format_.decode(bytes);
      std::optional<std::vector<Value>> old;
      if (recno <= base_) old = format_.decode(fileRecord(recno));
      for (std::size_t t = 0; t < tags_.size(); ++t) {
        auto now = key(static_cast<int>(t), values);
        if (old) {
          auto was = key(static_cast<int>(t), *old);
          if (was == now) continue;
          index->remove(tags_[t], was, static_cast<std::uint32_t>(recno));
        }
        index->insert(tags_[t], now, static_cast<std::uint32_t>(recno));
      }
    }
  }
  const auto length = format_.recordLength();
  for (const auto& [recno, bytes] : pending_)
    dbf_.write(headerLength_ + static_cast<std::uint64_t>(recno - 1) * length, bytes);
  const std::int64_t total = base_ + appended_;
  if (appended_ > 0) dbf_.write(headerLength_ + static_cast<std::uint64_t>(total) * length, std::string(1, kEndOfFile));
  if (index) index->commit();
  std::string head = dbf_.read(0, kHeaderFixed);
  Date today = clock_().date();
  head[1] = static_cast<char>(today.year() - 1900);
  head[2] = static_cast<char>(today.month());
  head[3] = static_cast<char>(today.day());
  putLe(head, 4, static_cast<std::uint64_t>(total), 4);
  dbf_.write(0, head.data(), 8);
  base_ = total;
  appended_ = 0;
}

void DbfTable::addTag(const TagDef& tag) {
  int existing = layout_.tagIndex(tag.name);
  if (existing >= 0) {
    if (layout_.tags()[static_cast<std::size_t>(existing)].expr == tag.expr) return;
    throw Error(err::kSyntax, "Tag " + upperName(tag.name) + " already exists with another key");
  }
  requireWritable();
  if (depth_ > 0)
    throw Error(err::kFunctionArgument, "A tag of " + path_.string() + " cannot be made while its writes are pending");
  checkTag(tag, layout_);
  KeyExpr k = KeyExpr::compile(tag.expr, layout_);
  KeyShape shape = keyShape(k, tag.name);
  beginBatch();
  try {
    takeWriter();
    Readers lock(*this, true);
    if (!cdx_) {
      cdx_.emplace(indexFileOf(path_), File::Mode::CreateOrTruncate);
      IndexFile::initialize(*cdx_);
      flags_ |= kHasStructuralIndex;
      dbf_.write(28, &flags_, 1);
    }
    IndexFile index(*cdx_);
    TagInfo info = index.addTag(upperName(tag.name), tag.expr, shape.length, shape.fill);
    for (std::int64_t r = 1; r <= base_; ++r)
      index.insert(info, keyBytes(k, shape.length, k.eval(format_.decode(fileRecord(r))), false),
                   static_cast<std::uint32_t>(r));
    index.commit();
    layout_.tag(lowerName(tag.name), tag.expr);
    keys_.push_back(k);
    tags_.push_back(info);
    pendingKeys_.emplace_back();
  } catch (...) {
    rollbackBatch();
    throw;
  }
  commitBatch();
  ++changes_;
}

void DbfTable::create(const std::filesystem::path& file, const Layout& layout, Date today) {
  RecordFormat format(layout);
  for (const auto& t : layout.tags()) checkTag(t, format.layout());
  File dbf(file, File::Mode::CreateNew);
  try {
    dbf.lock(kWriterByte, true, 0);
    dbf.lock(kReadersByte, true, 0);
    std::uint8_t flags = 0;
    if (!layout.tags().empty()) {
      File cdx(indexFileOf(file), File::Mode::CreateOrTruncate);
      IndexFile::initialize(cdx);
      IndexFile index(cdx);
      for (const auto& t : layout.tags()) {
        KeyShape shape = keyShape(KeyExpr::compile(t.expr, format.layout()), t.name);
        index.addTag(upperName(t.name), t.expr, shape.length, shape.fill);
      }
      index.commit();
      flags = kHasStructuralIndex;
    }
    dbf.write(0, format.header(0, today, flags) + std::string(1, kEndOfFile));
  } catch (...) {
    std::error_code ec;
    std::filesystem::remove(file, ec);
    throw;
  }
}

}  // namespace host::db::dbf
