#include "host/ui/job_order_card.h"

#include "host/db/text.h"

namespace host::ui {

namespace {

const db::Value* member(const Form* form, std::string_view name) {
  return form ? form->props().find(name) : nullptr;
}

}  // namespace

db::BagPtr cusZakazka(const Form* form) {
  const db::Value* v = member(form, card::kJobOrder);
  return v ? v->as<db::Bag>() : nullptr;
}

db::ObjectPtr jobOrderMember(const Form* form, std::string_view name) {
  auto zak = cusZakazka(form);
  const db::Value* v = zak ? zak->find(name) : nullptr;
  return v && v->isObject() ? v->object() : nullptr;
}

db::BagPtr jobOrderObject(const Form* form, std::string_view name) {
  return std::dynamic_pointer_cast<db::Bag>(jobOrderMember(form, name));
}

std::optional<std::string> identOblast(const Form* form) {
  const db::Value* v = member(form, card::kArea);
  if (!v || !v->isText()) return std::nullopt;
  return v->text();
}

bool creatingJobOrder(const Form* form) {
  auto area = identOblast(form);
  return area && db::trimRight(*area) == card::kCreating;
}

Container* panelHolder(Form* form) { return form ? form->findAs<Container>(card::kPanelHolder) : nullptr; }

}  // namespace host::ui
