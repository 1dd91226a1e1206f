// Tables of the discount engine and the labour rates: the contract tariff
// (contracts, their material and labour rows, the labour categories, the
// discounts by vehicle age), the discount applied to each job order, the
// loyalty cards with their two tables of thresholds, the rate tariff and the
// rate types, the stock rabat matrix and the part promotions; and the rate
// table cSazby that the labour-rate resolver builds for its caller.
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
// Rate types of the labour categories: several rows per category (profese),
// each for its variants yy_rcc (2-character codes one after another) with the
// wage rate yy_pmc (0: the general one) and the price rate yy_psc.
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
// Labour rates by vehicle model (m_kodmod) and variant (t_var), "…" padded
// to the width for every model and every variant, p_id -1 every category:
// t_sazba the price rate, t_sazbame the wage rate, t_zdrojsm above 0 when the
// rate table takes the wage rate from the row (else the general one).
inline constexpr const char* kTfSazby = "servis\\tarify\\tf_sazby";
// The stock rabat matrix: per warehouse, part rabat group (srabats, blank
// every group) and customer rabat group (srabatz), the percent off the
// selling price (shrabsl) and the margin on the stock price (shrabrb).
inline constexpr const char* kSrabaty = "sklady\\srabaty";
// Promotions on parts: a catalogue number of a brand (999999 every brand)
// from one day to another (empty: open), at a price (cena, 0 none) or a
// percent (sleva).
inline constexpr const char* kSklAkce = "free\\skl_akce";

// The rate table: one row per labour category with its wage and price rates,
// the price rates of derived job orders 1 to 6, p_falesna for a placeholder
// category made from a row for every category, sp_proc the labour percent of
// the job order's discount and flags bit 0 when that percent was set.
inline constexpr const char* kSazby = "cSazby";
const db::Layout& sazbyLayout();

std::vector<TableDef> discountTables();

}  // namespace host::schema
