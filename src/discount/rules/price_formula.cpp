// The price formula of a variant (price kind 6).
#include "discount/rules/engine_state.h"

namespace discount {

std::optional<double> EngineState::cena_vzorcem(const std::string&, const db::Bag&) { return std::nullopt; }

}  // namespace discount
