// Tables of the discount engine: the contract tariff (contracts, their
// material and labour rows, the labour categories, the discounts by vehicle
// age), the discount applied to each job order, and the loyalty cards with
// their two tables of thresholds.
#pragma once

#include <vector>

#include "host/schema/schema.h"

namespace host::schema {

// Contracts: one row per contract; s_flags bit 0 non-addressed, bit 1 not to
// be applied automatically, bit 2 an advantage replaces the material
// discount without comparison; s_pojist above 0 an insurer's contract.
inline constexpr const char* kTfSmlouvy = "servis\\tarify\\tf_smlouvy";
// Material and labour rows of the contracts, per vehicle model and variant
// ("…" padded to the width: every model, every variant), with the range of
// vehicle ages in whole months they apply to (0 to 0: any age).
inline constexpr const char* kTfSlevm = "servis\\tarify\\tf_slevm";
inline constexpr const char* kTfSlevp = "servis\\tarify\\tf_slevp";
// Labour categories of the tariffs.
inline constexpr const char* kTfPrace = "servis\\tarify\\tf_prace";
// Rate types of the labour categories: several rows per category (profese).
inline constexpr const char* kTypSazby = "servis\\ciselnik\\typsazby";
// Discounts by vehicle age in whole years, per brand (999999 every brand);
// an installation may lack the table.
inline constexpr const char* kTfStariVozu = "servis\\tarify\\tf_stari_vozu";
// The discount applied to a job order: its header (the job order, the source
// and the contract record), its material row and its labour rows.
inline constexpr const char* kTsSmlouvy = "servis\\zakrelat\\ts_smlouvy";
inline constexpr const char* kTsSlevm = "servis\\zakrelat\\ts_slevm";
inline constexpr const char* kTsSlevp = "servis\\zakrelat\\ts_slevp";
// Loyalty cards: k_slevz the kind of the card's discount (Z labour and
// material, V labour, M material, O labour and material apart).
inline constexpr const char* kKarta = "free\\karta";
// Loyalty discounts from a number of whole months on, by the vehicle's age
// and by the length of the membership; an installation may lack them.
inline constexpr const char* kKartaStariVozu = "free\\karta_stari_vozu";
inline constexpr const char* kKartaDelkaClenstvi = "free\\karta_delka_clenstvi";

std::vector<TableDef> discountTables();

}  // namespace host::schema
