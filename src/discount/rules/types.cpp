#include "discount/rules/types.h"

#include "host/db/hostfn.h"
#include "host/framework/step.h"
#include "host/schema/discount.h"

namespace discount {

namespace source {

bool isBrand(std::int64_t code) { return code > kBrandAbove; }

std::optional<int> brandOf(std::int64_t code) {
  if (!isBrand(code)) return std::nullopt;
  std::string digits = std::to_string(code);
  return std::stoi(digits.substr(1, 3));
}

bool applicable(std::int64_t code) {
  switch (code) {
    case kVehicleCard:
    case kVariant:
    case kContract:
    case kCustomerCard:
    case kJobOrderCard:
    case kVehicleAge:
    case kLoyaltyCard:
    case kNonAddressed:
      return true;
    default:
      return isBrand(code);
  }
}

}  // namespace source

std::string keyOf(std::int64_t n) { return db::fn::str(n, 10); }

int engineKind(int code) {
  switch (code) {
    case 1: return 3;
    case 2: return 5;
    case 3: return 6;
    case 4: return 7;
    case 5: return 8;
    default: return code;
  }
}

int storedCode(int kind) {
  switch (kind) {
    case 3: return 1;
    case 5: return 2;
    case 6: return 3;
    case 7: return 4;
    case 8: return 5;
    default: return kind;
  }
}

std::string typ_slevy_mater(int code) {
  switch (code) {
    case 0: return host::framework::messageText("KRS30580");
    case 1: return host::framework::messageText("KRS30611");
    case 2: return host::framework::messageText("KRS30612");
    case 3: return host::framework::messageText("KRS30613");
    default: return {};
  }
}

std::string typ_slevy_prace(int kind) {
  switch (kind) {
    case 0: return host::framework::messageText("KRS30580");
    case 1: return host::framework::messageText("KRS30585");
    case 2: return host::framework::messageText("KRS30377");
    default: return {};
  }
}

MaterialPtr materialDiscount(int s_mater, double sm_proc) {
  auto m = std::make_shared<MaterialDiscount>();
  m->s_mater = s_mater;
  m->sm_proc = sm_proc;
  return m;
}

LabourPtr labourRow(std::int64_t p_id, int s_prace, db::Money sp_sazba, double sp_proc) {
  auto r = std::make_shared<LabourDiscount>();
  r->p_id = p_id;
  r->s_prace = s_prace;
  r->sp_sazba = sp_sazba;
  r->sp_proc = sp_proc;
  return r;
}

db::BagPtr create_element_smlouva(const db::Bag* values) {
  // The blank record of the layout, made once.
  static const db::Bag blank = [] {
    const auto& layout = host::schema::layout(host::schema::kTsSmlouvy);
    db::Bag b;
    for (std::size_t i = 0; i < layout.size(); ++i) b.set(layout[i].name, layout.blank(i));
    (void)db::Bag(b);  // its index of names is made here, once, not at a first copy
    return b;
  }();
  auto record = std::make_shared<db::Bag>(blank);
  if (values)
    for (const auto& [name, value] : values->members()) record->set(name, value);
  return record;
}

NarokPtr add_narok_create_element() { return std::make_shared<narok_slevy>(); }

NarokPtr NarokCollection::bySource(std::int64_t source) const {
  std::size_t i = indexOf(keyOf(source));
  return i ? at(i) : nullptr;
}

}  // namespace discount
