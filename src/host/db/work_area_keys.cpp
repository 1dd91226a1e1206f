// The rows of many keys of a work area's order: a walk of the record
// pointer along them, or the same rows read straight from the table into
// bags where nothing of the work area's own stands between them.
#include "host/db/internal/key_walk.h"
#include "host/db/internal/work_area_int.h"

namespace host::db {

namespace {

// The walk of a work area's pointer.
struct PointerWalk {
  WorkArea& wa;
  bool onRow() const { return !wa.eof(); }
  Value key() const { return wa.currentKey(); }
  bool matches(const Value& key) const { return wa.keyMatches(key); }
  bool seek(const Value& key) { return wa.seek(key); }
  void next() { wa.skip(); }
};

}  // namespace

void WorkArea::eachRowOfKeys(const std::vector<Value>& keys, const std::function<void(std::size_t)>& row) {
  PointerWalk walk{*this};
  internal::walkKeys(walk, keys, row);
}

std::vector<std::vector<BagPtr>> WorkArea::rowsOfKeys(const std::vector<Value>& keys) {
  std::vector<std::vector<BagPtr>> rows(keys.size());
  if (!core_->readKeysDirect(keys, rows)) eachRowOfKeys(keys, [&](std::size_t i) { rows[i].push_back(scatter()); });
  return rows;
}

namespace internal {

namespace {

// The walk over the rows of the store, without the pointer.
struct StoreWalk {
  Store::KeyWalk& rows;
  const KeyExpr& tag;
  const WorkAreaCore& area;
  bool on = false;
  Value at;  // the key of the row it stands on

  bool onRow() const { return on; }
  Value key() const { return at; }
  bool matches(const Value& key) const { return on && area.matches(at, key); }
  bool seek(const Value& key) {
    stand(rows.seek(key));
    // A seek that finds nothing leaves the walk at the end.
    on = on && area.matches(at, key);
    return on;
  }
  void next() { stand(rows.next()); }
  void stand(bool row) {
    on = row;
    if (on) at = rows.key(tag);
  }
};

}  // namespace

bool WorkAreaCore::readKeysDirect(const std::vector<Value>& keys, std::vector<std::vector<BagPtr>>& rows) {
  // The work area's own rows, filter and relations are the pointer's to walk.
  if (order_ < 0 || !buf_.empty() || filter_ || !relations_.empty() || memory_ || store_->directRows()) return false;
  const KeyExpr& tag = store_->tagKey(order_);
  for (const auto& key : keys)
    if (!keyFits(tag, key)) return false;  // the seek tells what is wrong
  auto walker = store_->keyWalk(order_, hideDeleted());
  if (!walker) return false;
  const Bag& shape = bagShape();
  StoreWalk walk{*walker, tag, *this, false, Value()};
  // Each row's bag keeps its list of values for a row read later once it
  // goes; the next row is read into a list of a freed one.
  walkKeys(walk, keys, [&](std::size_t i) {
    rows[i].push_back(Bag::row(shape, std::move(walker->values())));
    walker->spare(Bag::spareValues(shape));
  });
  return true;
}

}  // namespace internal

}  // namespace host::db
