// goVC: the host session object (class VornCommu).
//
// It is a property bag: every member the module reads (folders, edition,
// current firm, user, switches, installed brands, VAT settings) is a member
// of the bag, with a typed accessor for convenience, and callers may add
// members of their own at run time (cIcv_Vybrane, lNeprovadetChgJrl) and
// test for them with has().
//
// Its methods read the host's tables through the engine of the installed
// host (currentHost()), in a data session of the session object's own, so
// that no call disturbs the work areas of its caller; what a method leaves
// for its caller (the consent cursor, the customer cursor) goes into the
// data session the caller names.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/db/engine.h"
#include "host/db/value.h"
#include "host/session/formats.h"

namespace host {

class CustomerCard;
class ConsentObject;
class CustomerSupport;
class DocumentNumbering;

class VornCommu : public db::Bag {
 public:
  VornCommu();
  VornCommu(const VornCommu&) = delete;
  VornCommu& operator=(const VornCommu&) = delete;
  std::string className() const override { return "VornCommu"; }

  // ---- Members, typed. A member a caller removed reads as its blank value.
  // Folders (without a trailing separator; callers add one).
  std::string cfn_dataroot() const { return text(Member::cfn_dataroot); }
  std::string cfn_systemroot() const { return text(Member::cfn_systemroot); }
  std::string cfn_root() const { return text(Member::cfn_root); }
  std::string cfn_vcdisk() const { return text(Member::cfn_vcdisk); }
  std::string cfl_vornroot() const { return text(Member::cfl_vornroot); }
  std::string cfl_temproot() const { return text(Member::cfl_temproot); }
  std::string cfl_apptemp() const { return text(Member::cfl_apptemp); }
  // Edition and currency: 1 Czech, 2 Slovak.
  int iNarodSpec() const { return static_cast<int>(integer(Member::iNarodSpec)); }
  std::string cStatVychozi() const { return text(Member::cStatVychozi); }
  std::string cCurrency_kod() const { return text(Member::cCurrency_kod); }
  std::string cCurrency_symbol() const { return text(Member::cCurrency_symbol); }
  // The current firm or branch: a bag with the fields of a sysfma_d row.
  db::BagPtr oFirma() const;
  void setFirma(db::BagPtr firm) { set("oFirma", db::Value(std::move(firm))); }
  bool lProvozovny() const { return logical(Member::lProvozovny); }
  // User and workstation.
  std::int64_t uzi_id() const { return integer(Member::uzi_id); }
  std::string uzi_jmeno() const { return text(Member::uzi_jmeno); }  // "" also when null
  std::string uzi_uzjm() const { return text(Member::uzi_uzjm); }
  int uzi_stat() const { return static_cast<int>(integer(Member::uzi_stat)); }
  std::int64_t sta_id() const { return integer(Member::sta_id); }
  std::string sta_jmeno() const { return text(Member::sta_jmeno); }
  std::int64_t apl_id() const { return integer(Member::apl_id); }
  // Switches.
  std::string cKodFirmy() const { return text(Member::cKodFirmy); }
  std::string cKodUcta() const { return text(Member::cKodUcta); }
  std::string cVorn_ini_sit() const { return text(Member::cVorn_ini_sit); }
  int iTimePro() const { return static_cast<int>(integer(Member::iTimePro)); }
  std::string cWorksID() const { return text(Member::cWorksID); }
  std::int64_t iez_primyprodej() const { return integer(Member::iez_primyprodej); }
  std::string cVersion() const { return text(Member::cVersion); }
  bool lDevMode() const { return logical(Member::lDevMode); }
  // Installed brand modules: aZnacPodpory items 1..iZnacPodpory.
  db::CollectionPtr aZnacPodpory() const;
  int iZnacPodpory() const { return static_cast<int>(integer(Member::iZnacPodpory)); }
  void setZnacPodpory(const std::vector<int>& brands);  // sets both members
  bool brandInstalled(int brand) const;
  // VAT rounding type and decimals, for the VAT class.
  int idph_zaok() const { return static_cast<int>(integer(Member::idph_zaok)); }
  int idph_desm() const { return static_cast<int>(integer(Member::idph_desm)); }

  // Output formats of the session (date, time, decimal point, currency).
  Formats& formats() { return formats_; }
  const Formats& formats() const { return formats_; }

  // ---- Methods.
  // The server's date and time: the host clock's local time plus goApp's
  // iServerMachineSeconds when goApp has that member as a number.
  db::DateTime ServerNow() const;

  // The VAT rate in percent of a VAT type (1 standard, 2 reduced, 3 and 5
  // further rates) valid on the date of ServerNow(), from the table
  // system\sazbydph; null when the host has no such rate (callers test that
  // the answer is a number).
  db::Value ats_dph(const db::Value& type) const;

  // The current user's level of a right (uzivatel\uzivprav): area, key (a
  // job-order variant as code of its first letter * 256 + code of its
  // second), sub-key and the right's number. A row for the key wins over a
  // row for key 0 (every key); no row gives 0.
  int upp_pos(int area, std::int64_t key, std::int64_t sub, int right) const;

  // The customer card. Mode 2: the customer object of a customer id, read
  // in the session object's own data session (the caller's data session
  // must exist), or null when there is no such customer. Mode 1: opens the
  // customer card for the user through openCustomerCard and answers null.
  // The flags are passed on to the hook; mode 2 ignores them.
  db::Value Zakaznik_Karta(const db::Value& customerId, int mode, int flags, int dataSession);
  // Mode 2, typed: null when there is no such customer.
  std::shared_ptr<CustomerCard> customerCard(std::int64_t customerId) const;
  // The cards of several customers, read at once (a customer id without a
  // customer has none).
  std::map<std::int64_t, std::shared_ptr<CustomerCard>> customerCards(const std::vector<std::int64_t>& ids) const;
  // What mode 1 calls: the customer id and the flags.
  std::function<void(std::int64_t customerId, int flags)> openCustomerCard;
  // The host's job-order card of an existing job order, opened for the user
  // (the order list's card of the picked job order); false when there is no
  // such job order. Unset when the host has no card to show.
  std::function<bool(const std::string& czak)> openJobOrderCard;

  // The consent object of a data session.
  std::shared_ptr<ConsentObject> zakaznik_gdpr(int dataSession);
  // The numbering object of a data session: what numberingObject answers
  // when it is set (a host, or a test, with a numbering of its own; null
  // stands for a host that could not make one), else the host's own.
  std::shared_ptr<DocumentNumbering> DoklRady_Cislovac(int dataSession);
  std::function<std::shared_ptr<DocumentNumbering>(int dataSession)> numberingObject;
  // The object of extended customer functions.
  std::shared_ptr<CustomerSupport> dej_objekt_support_vcom();

  // The data session of the session object's own reads (made on first use,
  // in the engine of the installed host; deleted rows are hidden there).
  static db::DataSession& ownSession();

 private:
  // The members the object is made with, in the order it makes them: an
  // accessor finds its member at that place while it is there (callers
  // rarely remove a member), else by its name.
  enum class Member : std::uint8_t {
    cfn_dataroot,
    cfn_systemroot,
    cfn_root,
    cfn_vcdisk,
    cfl_vornroot,
    cfl_temproot,
    cfl_apptemp,
    iNarodSpec,
    cStatVychozi,
    cCurrency_kod,
    cCurrency_symbol,
    oFirma,
    lProvozovny,
    uzi_id,
    uzi_jmeno,
    uzi_uzjm,
    uzi_stat,
    sta_id,
    sta_jmeno,
    apl_id,
    cKodFirmy,
    cKodUcta,
    cVorn_ini_sit,
    iTimePro,
    cWorksID,
    iez_primyprodej,
    cVersion,
    lDevMode,
    aZnacPodpory,
    iZnacPodpory,
    idph_zaok,
    idph_desm,
  };
  static std::string_view memberName(Member m);
  const db::Value* member(Member m) const;
  std::string text(Member m) const;
  std::int64_t integer(Member m) const;
  bool logical(Member m) const;

  Formats formats_;
};

// The picture file of that name among the installation's pictures: the
// folder graphics\bmp under cfn_root, as a path of this machine.
std::string installationPicture(const VornCommu& vc, std::string_view file);

// The host function StrXmlDes: a number as text for XML, with a full stop as
// the decimal point, the given count of decimals (rounded half away from
// zero; negative counts as 0), a leading minus for negatives and no grouping.
std::string StrXmlDes(double number, int decimals);
std::string StrXmlDes(const db::Value& number, int decimals);
// The host function strt: every occurrence of find replaced by repl.
std::string strt(std::string_view text, std::string_view find, std::string_view repl);

}  // namespace host
