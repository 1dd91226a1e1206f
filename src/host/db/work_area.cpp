// A work area: the public class hands each call to its core; the core's
// record pointer, current row and fields, and the shapes it shares with
// other work areas over the same table layout.
#include <atomic>

#include "host/db/internal/work_area_int.h"

namespace host::db {

using internal::WorkAreaCore;

// ------------------------------------------------------------ field sets

namespace {
// Ids count up from 1. The counter is atomic, so sets made on different threads at the same moment
// still get different ids, which matters because WorkAreaCore::positions() tells sets apart by id
// alone.
std::uint64_t nextFieldSetId() {
  static std::atomic<std::uint64_t> next{1};
  return next++;
}
}  // namespace

// Names are not compared: two sets built from the same names get two ids and so two entries in the
// position cache. A set that is kept and used again finds the entry it made the first time.
FieldSet::FieldSet(std::initializer_list<std::string_view> names) : id_(nextFieldSetId()) {
  for (auto n : names) names_.emplace_back(n);
}

FieldSet::FieldSet(std::vector<std::string> names) : names_(std::move(names)), id_(nextFieldSetId()) {}

// ----------------------------------------------------------- cursor rows

std::size_t CursorRows::size() const { return rows_->size(); }
const std::vector<Value>& CursorRows::operator[](std::size_t i) const { return (*rows_)[i].values; }
bool CursorRows::deleted(std::size_t i) const { return (*rows_)[i].deleted; }

// ------------------------------------------------------- the public class
//
// Calls that read the record pointer settle it first (a work area reads its
// first row only when something needs it); calls that put the pointer
// somewhere else need no row read before.

WorkArea::WorkArea(std::unique_ptr<WorkAreaCore> core) : core_(std::move(core)) {}
// Defaulted here and not in the class, because the unique_ptr needs the complete WorkAreaCore to
// delete it.
WorkArea::~WorkArea() = default;

const std::string& WorkArea::alias() const { return core_->alias(); }
int WorkArea::number() const { return core_->number(); }
const Layout& WorkArea::layout() const { return core_->layout(); }
bool WorkArea::isCursor() const { return core_->isCursor(); }
bool WorkArea::exclusive() const { return core_->options().exclusive; }
bool WorkArea::readOnly() const { return core_->readOnly(); }
const std::string& WorkArea::tableName() const { return core_->store().name(); }
const std::string& WorkArea::database() const { return core_->options().database; }
DataSession& WorkArea::session() const { return core_->session(); }

std::int64_t WorkArea::recno() const {
  core_->settle();
  return core_->recno();
}
// Asks the store alone, so a row appended under buffering, which stays in the core's buffer under
// a temporary number, does not count here.
std::int64_t WorkArea::recCount() const { return core_->store().recCount(); }
bool WorkArea::eof() const {
  core_->settle();
  return core_->eof();
}
bool WorkArea::bof() const {
  core_->settle();
  return core_->bof();
}
void WorkArea::go(std::int64_t recno) {
  core_->place();
  core_->go(recno);
}
void WorkArea::goTop() {
  core_->place();
  core_->goTop();
}
void WorkArea::goBottom() {
  core_->place();
  core_->goBottom();
}
// A relative move needs its starting row, hence settle() where go() and goTop() do with place().
void WorkArea::skip(std::int64_t n) {
  core_->settle();
  core_->skip(n);
}
bool WorkArea::locate(const std::function<bool()>& cond) {
  core_->place();
  return core_->locate(cond);
}
// Goes on from the current row, so unlike locate() it cannot do without that row having been read.
bool WorkArea::continueLocate() {
  core_->settle();
  return core_->continueLocate();
}
bool WorkArea::found() const { return core_->found(); }
void WorkArea::scan(const std::function<void()>& body, const ScanOptions& opts) {
  // With `rest` the scan depends on where the pointer stands now; without it the old row does not
  // matter and need not be read.
  if (opts.rest) core_->settle();
  else core_->place();
  core_->scan(body, opts);
}

void WorkArea::setOrder(std::string_view tag) { core_->setOrder(tag); }
void WorkArea::clearOrder() { core_->setOrder({}); }
std::string WorkArea::order() const { return core_->order(); }
bool WorkArea::hasTag(std::string_view tag) const { return core_->hasTag(tag); }
std::vector<std::string> WorkArea::tags() const { return core_->tags(); }
void WorkArea::addTag(std::string_view name, std::string_view expr) { core_->addTag(name, expr); }
bool WorkArea::seek(const Value& key, std::string_view tag) {
  core_->place();
  return core_->seek(key, tag);
}
bool WorkArea::indexSeek(const Value& key, bool move, std::string_view tag) {
  // Without `move` the current row remains the current one, so it has to be settled; with `move`
  // the pointer is about to be put elsewhere.
  if (move) core_->place();
  else core_->settle();
  return core_->indexSeek(key, move, tag);
}
bool WorkArea::keyMatches(const Value& key) const {
  core_->settle();
  return core_->keyMatches(key);
}
Value WorkArea::currentKey() const {
  core_->settle();
  return core_->currentKey();
}

void WorkArea::setFilter(std::function<bool()> cond) {
  if (cond) core_->settle();  // the row read at the top is the one the opening gave
  core_->setFilter(std::move(cond));
}
const std::function<bool()>& WorkArea::filter() const { return core_->filter(); }
void WorkArea::setRelation(std::string_view keyExpr, std::string_view childAlias, bool additive) {
  core_->settle();
  core_->setRelation(keyExpr, childAlias, additive);
}
void WorkArea::clearRelations() { core_->clearRelations(); }

Value WorkArea::get(std::string_view field) const {
  core_->settle();
  return core_->values()[static_cast<std::size_t>(layout().require(field))];
}
// The reference points into the current row, or into the shared blank row at end of file, so copy
// the value before moving the record pointer. An index past the last field throws
// std::out_of_range.
const Value& WorkArea::get(std::size_t index) const {
  core_->settle();
  return core_->values().at(index);
}
const std::vector<Value>& WorkArea::values() const {
  core_->settle();
  return core_->values();
}
bool WorkArea::deleted() const {
  core_->settle();
  return core_->deleted();
}
const std::vector<int>& WorkArea::positions(const FieldSet& fields) const { return core_->positions(fields); }

void WorkArea::replace(std::string_view field, const Value& v) {
  core_->settle();
  int i = layout().require(field);
  core_->writeChanges({{i, layout().fit(static_cast<std::size_t>(i), v)}});
}
// Names are looked up and values fitted for the whole list before anything is written, so an
// exception from the third field leaves the first two unwritten as well.
void WorkArea::replace(std::initializer_list<std::pair<std::string_view, Value>> fields) {
  core_->settle();
  FieldChanges ch;
  for (const auto& [name, v] : fields) {
    int i = layout().require(name);
    ch.emplace_back(i, layout().fit(static_cast<std::size_t>(i), v));
  }
  core_->writeChanges(std::move(ch));
}
void WorkArea::appendBlank() {
  core_->place();
  // The `true` says that the values already fit the layout: defaultsRow() and rowFromBag() fit
  // them while building the row, so the core need not do it again.
  core_->appendValues(core_->defaultsRow(), true);
}
void WorkArea::append(const Bag& from) {
  core_->place();
  core_->appendValues(core_->rowFromBag(from), true);
}
void WorkArea::appendValues(std::vector<Value> values) {
  core_->place();
  core_->appendValues(std::move(values));
}
void WorkArea::gather(const Bag& from) {
  core_->settle();
  core_->gather(from);
}
void WorkArea::deleteRecord() {
  core_->settle();
  core_->setDeletionMark(true, "delete");
}
void WorkArea::recall() {
  core_->settle();
  core_->setDeletionMark(false, "recall");
}
BagPtr WorkArea::scatter() const {
  core_->settle();
  return core_->scatter();
}
BagPtr WorkArea::blankBag() const { return core_->blankBag(); }
CursorRows WorkArea::rows() const { return core_->rows(); }
std::vector<std::vector<Value>> WorkArea::takeRows() {
  core_->place();
  return core_->takeRows();
}
// Settling comes before the rows go in, so the record pointer is decided by the rows that were
// there before the load.
void WorkArea::load(std::vector<std::vector<Value>> rows, Values values) {
  core_->settle();
  core_->load(std::move(rows), values);
}
void WorkArea::loadRow(std::vector<Value> row, Values values) {
  core_->settle();
  core_->loadRow(std::move(row), values);
}

int WorkArea::buffering() const { return core_->buffering(); }
void WorkArea::setBuffering(int mode) { core_->setBuffering(mode); }
bool WorkArea::tableUpdate(Rows rows, bool force) {
  core_->settle();
  return core_->tableUpdate(rows, force);
}
const std::optional<Error>& WorkArea::updateError() const { return core_->updateError(); }
int WorkArea::tableRevert(Rows rows) {
  core_->settle();
  return core_->tableRevert(rows);
}
bool WorkArea::tableUpdate(const std::vector<std::int64_t>& recnos, bool force) {
  core_->settle();
  return core_->tableUpdate(recnos, force);
}
int WorkArea::tableRevert(const std::vector<std::int64_t>& recnos) {
  core_->settle();
  return core_->tableRevert(recnos);
}
int WorkArea::fieldState(std::string_view field) const {
  core_->settle();
  return core_->fieldState(field);
}
int WorkArea::deletionState() const {
  core_->settle();
  return core_->deletionState();
}
Value WorkArea::oldValue(std::string_view field) const {
  core_->settle();
  return core_->oldValue(field);
}
Value WorkArea::curValue(std::string_view field) const {
  core_->settle();
  return core_->curValue(field);
}
std::vector<std::int64_t> WorkArea::pendingRecords() const { return core_->pendingRecords(); }
bool WorkArea::hasPending() const { return core_->hasPending(); }

bool WorkArea::lock(std::int64_t recno) {
  // Zero is the one argument here that needs the record pointer settled. With another number the
  // current row is left unread; unlock() and lockedByOther() do the same.
  if (recno == 0) core_->settle();
  return core_->lock(recno);
}
void WorkArea::unlock(std::int64_t recno) {
  if (recno == 0) core_->settle();
  core_->unlock(recno);
}
bool WorkArea::lockedByOther(std::int64_t recno) const {
  if (recno == 0) core_->settle();
  return core_->lockedByOther(recno);
}

// ------------------------------------------------------------- the core

namespace internal {

// The alias is kept in upper case. `memory_` is a second, non-owning view of `store_`, null when
// the store is no MemStore; that null is how the core tells a table from a cursor held in memory.
// Members are initialized in the order of their declaration, so `memory_` has to be declared after
// `store_`.
WorkAreaCore::WorkAreaCore(DataSession& session, int number, std::string alias, StorePtr store, UseOptions opts,
                           LayoutCachePtr shape)
    : session_(session),
      number_(number),
      alias_(upperName(alias)),
      store_(std::move(store)),
      memory_(dynamic_cast<MemStore*>(store_.get())),
      opts_(std::move(opts)),
      shape_(std::move(shape)) {}

// Made of the engine and the session id, with nothing of the work area in it: two work areas of
// one session are the same owner.
LockOwner WorkAreaCore::owner() const { return LockOwner{&session_.engine(), session_.id()}; }

LockFile& WorkAreaCore::lockFile() const { return *session_.engine().locks_; }

// A cache whose field count no longer matches is replaced, not changed, so other work areas that
// hold the old one keep it intact. With 5 fields cached and 6 in the layout, for example, this
// work area gets a new cache with an empty position list. References into the old cache may end at
// that moment.
LayoutCache& WorkAreaCore::shape() const {
  // Another opening of the table may have found fields added since.
  if (!shape_ || shape_->fields != layout().size()) shape_ = std::make_shared<LayoutCache>(layout());
  return *shape_;
}

// Pending rows are discarded, not written; a caller that wants them stored must do so before
// closing. The store is told of the change only if there was something in the buffer.
void WorkAreaCore::closing() {
  if (!buf_.empty()) store_->bufferChanged();
  buf_.clear();
  txnCommits_.clear();
  releaseLocks(true, {});
}

// Without a current row the answer is one past the store's count: 11 for a table of 10 records, 1
// for an empty one. On a row appended under buffering it is the temporary number drawn from
// `nextNew_`.
std::int64_t WorkAreaCore::recno() const {
  if (cur_ && !eof_) return cur_->recno;
  return store_->recCount() + 1;
}

// The row replaced goes back to the store through recycle(), so references into its values must
// not be used after this call.
void WorkAreaCore::setCurrent(StoredRow row) {
  if (cur_) store_->recycle(std::move(*cur_));
  cur_ = std::move(row);
  eof_ = false;
  bof_ = false;
}

// Leaves `bof_` as it is, so both flags can be set together. Dropping `cur_` makes values() fall
// back to the blank row.
void WorkAreaCore::setEof() {
  if (cur_) store_->recycle(std::move(*cur_));
  cur_.reset();
  eof_ = true;
  dropAhead();
}

// With no order set, rows share one empty key, and the record number alone decides their sequence.
Value WorkAreaCore::keyOf(const std::vector<Value>& values) const {
  return order_ >= 0 ? store_->tagKey(order_).eval(values) : Value();
}

// Holds the key and ordOf() of the record number, the same pair that PendKey begins with, so
// nextPending() can search the pending rows from here. Without a row it stays as constructed.
Position WorkAreaCore::position() const {
  Position p;
  if (cur_) {
    p.recno = ordOf(cur_->recno);
    p.key = keyOf(cur_->values);
  }
  return p;
}

Value WorkAreaCore::currentKey() const {
  if (!cur_ || eof_ || order_ < 0) return Value();
  return keyOf(cur_->values);
}

// Reading at end of file is no error: the caller gets the layout's blank values. The result is a
// reference, good only until the current row or the shape is replaced.
const std::vector<Value>& WorkAreaCore::values() const { return cur_ && !eof_ ? cur_->values : shape().blankRow; }

// The names are looked up once for each set and layout shape, then found again by the set's id.
// The result lives in the shared cache, which shape() may replace when fields are added, so ask
// again instead of keeping the reference for long.
const std::vector<int>& WorkAreaCore::positions(const FieldSet& fields) const {
  auto& cache = shape();
  for (const auto& [id, idx] : cache.positions)
    if (id == fields.id()) return idx;
  std::vector<int> idx;
  idx.reserve(fields.names().size());
  // indexOf() does not refuse an unknown name but gives a negative position, which stays in the
  // list so that it lines up with the names. Check for it before using a position as an index.
  for (const auto& n : fields.names()) idx.push_back(layout().indexOf(n));
  cache.positions.emplace_back(fields.id(), std::move(idx));
  return cache.positions.back().second;
}

// Built on the first call and then kept with the shape. It is a template: blankBag() and scatter()
// construct new bags from it, so what a caller does to its bag does not reach the cached one.
const Bag& WorkAreaCore::bagShape() const {
  auto& cache = shape();
  if (!cache.blankBag) {
    cache.blankBag = Bag::make();
    const auto& l = layout();
    for (std::size_t i = 0; i < l.size(); ++i) cache.blankBag->set(l[i].name, cache.blankRow[i]);
  }
  return *cache.blankBag;
}

BagPtr WorkAreaCore::blankBag() const { return std::make_shared<Bag>(bagShape()); }

// At end of file values() gives the blank row, so the result is then a bag of blanks and not an
// error.
BagPtr WorkAreaCore::scatter() const { return std::make_shared<Bag>(bagShape(), values()); }

CursorRows WorkAreaCore::rows() const {
  if (!memory_) throw Error(err::kStorage, "The rows of " + alias_ + " are not held in memory: it is a table");
  return CursorRows(memory_->rows());
}

// Rows go straight into the memory store, past the pending buffer even when buffering is on, and
// the current row stays where it is. The checks come before anything is stored.
void WorkAreaCore::loadRow(std::vector<Value> row, WorkArea::Values values) {
  if (!memory_ || opts_.readOnly)
    throw Error(err::kReadOnly, "Rows are loaded into cursors made by the program, not into " + alias_);
  const auto& l = layout();
  if (row.size() != l.size())
    throw Error(err::kFunctionArgument, "A row of " + alias_ + " needs " + std::to_string(l.size()) + " values");
  // Fitted is the caller's word that the values suit the layout. It is still checked by kind, and
  // a value of another kind is fitted after all; otherwise every value goes through fitInPlace().
  if (values == WorkArea::Values::Fitted) {
    for (std::size_t i = 0; i < row.size(); ++i)
      if (!l.ofKind(i, row[i])) l.fitInPlace(i, row[i]);
  } else {
    for (std::size_t i = 0; i < row.size(); ++i) l.fitInPlace(i, row[i]);
  }
  memory_->load(std::move(row));
  dropAhead();
}

// All or nothing: with 10 rows in the cursor and the third of five new ones refused, two have been
// stored, and the cursor is cut back to 10 before the exception goes on.
void WorkAreaCore::load(std::vector<std::vector<Value>> rows, WorkArea::Values values) {
  // Each row while it is at hand; a bad one takes back those before it.
  const auto before = static_cast<std::size_t>(store_->recCount());
  try {
    for (auto& r : rows) loadRow(std::move(r), values);
  } catch (...) {
    // `memory_` is null when loadRow() refused because this is no cursor in memory; nothing was
    // stored then.
    if (memory_) memory_->truncate(before);
    throw;
  }
}

std::vector<std::vector<Value>> WorkAreaCore::takeRows() {
  if (!memory_ || opts_.readOnly)
    throw Error(err::kReadOnly, "Rows are taken out of cursors made by the program, not out of " + alias_);
  // Pending changes refer to records by number, and those records are about to leave the store, so
  // a buffer that is not empty stops the call.
  if (!buf_.empty())
    throw Error(err::kBufferingMode, "The buffer of " + alias_ + " holds changes that are not committed");
  auto rows = memory_->take();
  // The current row went out with the others, so the pointer must not stay on it.
  setEof();
  return rows;
}

// `what` is the verb of the message, such as "replace" or "delete". Call this before touching
// `cur_`, which may be empty.
void WorkAreaCore::requireRow(const char* what) const {
  if (!cur_ || eof_) throw Error(4, std::string("End of file encountered: nothing to ") + what + " in " + alias_);
}

void WorkAreaCore::requireWritable() const {
  if (readOnly()) throw Error(err::kReadOnly, "Cannot update the cursor " + alias_ + ", since it is read-only");
}

}  // namespace internal

}  // namespace host::db
