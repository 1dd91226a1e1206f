#include "host/framework/kept_data.h"

#include <algorithm>
#include <optional>

#include "host/session/class_registry.h"
#include "host/session/host.h"

namespace host::framework {

namespace {

// Whose a data object is: the data engine and class registry of the host
// it was made under (a registry may make other data objects).
struct Origin {
  std::weak_ptr<db::Engine> engine;
  std::weak_ptr<ClassRegistry> classes;
  bool withClasses = false;

  static Origin now() {
    auto* h = currentHost();
    if (!h) return {};
    return {h->engine, h->classes, h->classes != nullptr};
  }
  // Of the installed host (an origin whose engine or registry ended is of none).
  bool current() const {
    auto* h = currentHost();
    if (!h || !h->engine || engine.lock() != h->engine) return false;
    return withClasses ? (h->classes && classes.lock() == h->classes) : !h->classes;
  }
};

struct Kept {
  std::string key;
  std::shared_ptr<com_data> data;
  Origin origin;
};

struct Issued {
  std::weak_ptr<DataObject> data;
  std::string key;
  Origin origin;
};

// A few of each set are enough: a set is taken again once it was given back,
// and only nested callers hold more than one at a time.
constexpr std::size_t kKeptPerSet = 3;

// Each thread keeps its own (a host is installed per thread).
thread_local std::vector<Kept> kept;
thread_local std::vector<Issued> issued;

// The holders of parked tables while a KeptTablesOpen stands: one per data
// session met.
struct Lot {
  int scopes = 0;
  std::vector<std::shared_ptr<db::Parking>> holders;
};
thread_local Lot lot;

// The holder for the current data session, or none while no scope stands.
std::weak_ptr<db::Parking> currentHolder() {
  auto* h = currentHost();
  if (lot.scopes == 0 || !h || !h->engine) return {};
  auto& ds = h->engine->session(h->dataSessionId());
  // Those of another data engine (another data root) close.
  std::erase_if(lot.holders, [&](const std::shared_ptr<db::Parking>& p) { return !p->parksIn(*h->engine); });
  for (const auto& p : lot.holders)
    if (p->parksFor(ds)) return p;
  lot.holders.push_back(std::make_shared<db::Parking>(ds));
  return lot.holders.back();
}

// The tables of a maker in the current data session (each session keeps
// its own, so that sessions taking turns do not drop each other's).
std::string keyOf(const std::string& maker, const TableSet& tables) {
  auto* h = currentHost();
  std::string key = std::to_string(h && h->engine ? h->dataSessionId() : 0) + '\n' + maker;
  for (const auto& [path, mode] : tables) {
    key += '\n';
    key += path;
    key += '\t';
    key += std::to_string(mode);
  }
  return key;
}

}  // namespace

std::shared_ptr<com_data> takeTableSet(const std::string& maker, const TableSet& tables,
                                       const std::function<std::shared_ptr<com_data>()>& make) {
  std::erase_if(issued, [](const Issued& i) { return i.data.expired(); });
  const std::string key = keyOf(maker, tables);
  for (auto it = kept.begin(); it != kept.end();) {
    if (it->key != key) {
      ++it;
      continue;
    }
    if (!it->origin.current()) {
      it = kept.erase(it);
      continue;
    }
    auto data = std::move(it->data);
    Origin origin = std::move(it->origin);
    kept.erase(it);
    if (data->reuse()) {
      data->parkIn(currentHolder());
      issued.push_back({data, key, std::move(origin)});
      return data;
    }
    it = kept.begin();  // not for this session or data root: dropped, and the rest looked at
  }
  auto data = make();
  if (!data) return data;
  for (const auto& [path, mode] : tables) data->_add_table(db::Value(path), {}, {}, {}, db::Value(mode));
  data->parkIn(currentHolder());
  issued.push_back({data, key, Origin::now()});
  return data;
}

void giveBackTableSet(std::shared_ptr<DataObject> data) {
  if (!data) return;
  auto it = std::find_if(issued.begin(), issued.end(),
                         [&](const Issued& i) { return i.data.lock() == data; });
  std::optional<Issued> entry;
  if (it != issued.end()) {
    entry = std::move(*it);
    issued.erase(it);
  }
  data->release();
  if (!entry || data.use_count() != 1 || !entry->origin.current()) return;
  auto typed = std::dynamic_pointer_cast<com_data>(data);
  if (!typed) return;
  const auto same = std::count_if(kept.begin(), kept.end(), [&](const Kept& k) { return k.key == entry->key; });
  if (static_cast<std::size_t>(same) >= kKeptPerSet) return;
  kept.push_back({std::move(entry->key), std::move(typed), std::move(entry->origin)});
}

std::weak_ptr<db::Parking> keptTablesHolder() { return currentHolder(); }

KeptTablesOpen::KeptTablesOpen() { ++lot.scopes; }

KeptTablesOpen::~KeptTablesOpen() {
  if (--lot.scopes > 0) return;
  auto holders = std::move(lot.holders);
  lot.holders.clear();
  holders.clear();  // what they hold closes
}

}  // namespace host::framework
