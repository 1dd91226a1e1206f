// The host's customer objects: the customer card (answer of
// goVC.Zakaznik_Karta in mode 2), the consent object (goVC.zakaznik_gdpr)
// and the object of extended customer functions (goVC.dej_objekt_support_vcom).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/db/engine.h"
#include "host/db/value.h"

namespace host {

// A customer with its contact persons, addresses, contact channels, rabat
// groups and customer groups, read from the tables under "zakaznik".
//
// Members: every field of the customer's zakaz_ev row; the fields of the
// current contact person (zakaz_ko without z_id) with zk_id; the fields of
// the current address (zakadr_d without z_id) with iAdresaIndex; aTelSpoj,
// the current contact's channels (bags of zakaz_ts fields, by ascending
// zs_id, so a later one of a kind is the newer); aRabGroups/iRabSkupin (bags
// of zakaz_rs fields, in the order of the customer's zakaz_zrs rows);
// aZakSkup_Vs/iZakSkup_Vs (bags of zakaz_sk fields, in record order);
// aHist_z_Id (the customer ids whose loyalty cards count: the customer's own).
//
// The current contact starts as the main contact z_hkoid (else the first
// contact, else none: zk_id 0 and blank fields); the current address as the
// first one: the customer's z_aproid address, then the customer's other
// addresses by za_id. Assigning zk_id switches the contact fields and
// aTelSpoj; an id that is not one of the customer's contacts leaves the
// current contact as it was, and zk_id reads its id again. Assigning
// iAdresaIndex switches the address fields; an index without an address
// gives blank address fields.
//
// The switch happens in set() of this class, and a zk_id or iAdresaIndex
// assigned through the plain Bag interface takes effect at the next get(),
// find() or getOr() of this class (or sync()). Callers may add members of
// their own.
class CustomerCard : public db::Bag {
 public:
  // Reads a customer through a reader's data session; null when there is no
  // customer with that id.
  static std::shared_ptr<CustomerCard> load(db::DataSession& ds, std::int64_t customerId);
  // The cards of several customers, each as load gives it, read table by
  // table; a customer id without a customer has none.
  static std::map<std::int64_t, std::shared_ptr<CustomerCard>> loadMany(db::DataSession& ds,
                                                                       const std::vector<std::int64_t>& ids);
  // The card a caller's data session asks for, read through a reader's data
  // session as load reads it. The rows read for an earlier request of the
  // same caller serve again while the caller's read mark of the card's
  // tables (DataSession::readMark, taken before they were read) stays: no
  // other connection, of this process or another, committed to the data
  // file since, and the caller changed none of the card's tables and rolled
  // back nothing. Every card is made of copies of the rows, so what a caller
  // does to its card reaches no other card.
  static std::shared_ptr<CustomerCard> loadFor(db::DataSession& reader, db::DataSession& caller,
                                               std::int64_t customerId);
  std::string className() const override { return "Zakaznik"; }

  CustomerCard& set(std::string_view name, db::Value v);
  const db::Value& get(std::string_view name) const;
  const db::Value* find(std::string_view name) const;
  db::Value getOr(std::string_view name, db::Value fallback) const;
  // Applies a zk_id or iAdresaIndex that was assigned through the plain bag.
  void sync() const;

  // True when the contact is one of the customer's and is now current.
  bool selectContact(std::int64_t zkId);
  // True when there is an address of that index (1 = the first).
  bool selectAddress(std::int64_t index);
  std::int64_t currentContact() const { return contact_; }
  std::int64_t addressIndex() const { return address_; }
  std::size_t contactCount() const { return parts_ ? parts_->contacts.size() : 0; }
  std::size_t addressCount() const { return parts_ ? parts_->addresses.size() : 0; }

 private:
  struct Contact {
    std::int64_t id = 0;
    db::BagPtr fields;  // the contact's row, as read
    db::CollectionPtr channels;
  };
  struct Rows;
  struct Kept;
  struct Plan;
  // What never changes once a card is made, shared by the card and its
  // copies: its contacts and addresses (their rows as read) and the plan
  // it was made by.
  struct Parts {
    std::vector<Contact> contacts;
    std::vector<db::BagPtr> addresses;
    std::shared_ptr<const Plan> plan;
  };
  static std::shared_ptr<CustomerCard> make(Rows& rows, std::int64_t customerId);
  void applyContact(const Contact* c);
  void applyAddress(const db::Bag* a);
  // The member a plan puts at a position, found there while the card has it
  // there, else by its name.
  const db::Value* planned(std::size_t position, std::string_view name) const;
  void setPlanned(std::size_t position, std::string_view name, db::Value v);

  std::shared_ptr<const Parts> parts_;
  std::int64_t contact_ = 0;
  std::int64_t address_ = 0;
};

// The consent object of one data session. _get_gdpr_agreement leaves the
// consent cursor there: one row per consent record (zakaznik\gdpr\zakaz_gdpr)
// of the contacts asked for, by contact id and then in record order, with
// zk_id, spou_id, sp_flags and znac_id of the party (ge_spou), ou_value,
// inf_tel, inf_sms, inf_ema, inf_pos (bits 0..3 of ou_flags), dt_add, dt_ch,
// plati_do and ou_pozn_ex; the cursor stands at its first row.
//
// Parameters: zk_id (one contact) or alias_in ("cursor.column", a column of
// contact ids of a cursor or table open in the data session; it wins over
// nothing, zk_id wins over it); alias_out (default cGDPR_agreement);
// znac_id (a brand: the parties of other brands are left out, those of the
// dealer itself, of that brand and of no brand stay); spou_id (a party: only
// its records; -1 or 0 every party).
//
// Answers 1, -2 for a parameter it cannot take, -1 when the reading failed;
// the reason is in cErrorMessage.
class ConsentObject : public db::Bag {
 public:
  explicit ConsentObject(int dataSession);
  std::string className() const override { return "zakaznik_gdpr"; }

  int _get_gdpr_agreement(const db::Bag& params);
  std::string cErrorMessage() const;
  int dataSession() const { return dataSession_; }
  static db::Layout cursorLayout();

 private:
  int fail(int code, const std::string& message);
  int dataSession_;
};

// Extended customer functions. _zakaznik_cursor takes DataSessionID, cKey
// ("z_id"), eValue ("cursor.column" of the customer ids wanted) and
// cAlias_out, and leaves there a cursor with one row per existing customer
// (z_id, z_hkoid) by ascending z_id. Answers 1, -2 for a parameter it cannot
// take, -1 when the reading failed; the reason is in cErrorMessage.
class CustomerSupport : public db::Bag {
 public:
  CustomerSupport();
  std::string className() const override { return "support_vcom"; }

  int _zakaznik_cursor(const db::Bag& params);
  std::string cErrorMessage() const;

 private:
  int fail(int code, const std::string& message);
};

}  // namespace host
