// The operation info `zak_operace_info` (library zak_000): the read model
// through which the reports see a job order.
//
//   auto info = std::make_shared<joborder::zak_operace_info>();
//   int n = info->_get(db::Value("SE000123"), db::Value(1));   // bit 0: sum the issued parts
//   for (std::size_t i = 1; n > 0 && i <= info->oOperace->count(); ++i) {
//     auto el = info->oOperace->item(i).as<db::Bag>();   // cTyp "P", "S", "R" or "O"
//     ... el->get("yCena_po_sleve").money() ...
//   }
//   auto djm = info->oRekapitulace->item(joborder::recapKey(3)).as<db::Bag>();
//
// Every labour position, issued part, reservation and open supplier order of
// the job order becomes an element (a property bag of 24 members, see
// kElementMembers); the recapitulation sums them by kind (1 labour, 2
// material, 3 small consumables, 100 + n financial items, 999 total); the
// jobs hold the elements of each JOB record and the unassigned job; the
// packages sum labour and material by package. Derived job orders take their
// share of their parent's positions and issues; closed job orders are read
// from the archive when they are not in the working tables.
//
// Flag bits (iFlags, kept from one call to the next):
//   0 (1)   sum the issued parts of like key into one element
//   1 (2)   sum the labour positions of like code
//   5 (32)  put the issued parts into the order of the invoice print
//   6 (64)  with bit 0: group the issues by catalogue number, not stock item
//   7 (128) with bit 0: net returns against issues instead of summing
//   9 (512) _get_collection also makes the copies of the source rows
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/db/db.h"
#include "host/framework/data_object.h"
#include "host/framework/step.h"
#include "host/session/errors.h"
#include "joborder/library.h"

namespace host::framework {
class cdph;
}

namespace joborder {

namespace db = host::db;

namespace opinfo {
struct Row;  // a row that an element is read from
}

inline constexpr const char* kInfoClass = "zak_operace_info";
inline constexpr const char* kInfoLibrary = kJobOrderLibrary;

namespace flags {
inline constexpr int kSumIssues = 1 << 0;
inline constexpr int kSumPositions = 1 << 1;
inline constexpr int kInvoiceOrder = 1 << 5;
inline constexpr int kByCatalogueNumber = 1 << 6;
inline constexpr int kNetReturns = 1 << 7;
inline constexpr int kCollectionCopies = 1 << 9;
}  // namespace flags

// Kinds of the recapitulation.
namespace recap {
inline constexpr int kLabour = 1;
inline constexpr int kMaterial = 2;
inline constexpr int kSmallConsumables = 3;
inline constexpr int kFinancialBase = 100;  // + the financial item type
inline constexpr int kTotal = 999;
}  // namespace recap

// The members of an element, in the order they are added.
inline constexpr const char* kElementMembers[] = {
    "czak",       "cTyp",         "oVeta",        "oSkladova_karta", "nKulance_Koef",     "yCena_MJ",
    "nMnozstvi",  "cMJ",          "yCena_pred_slevou", "nSleva_proc", "yCena_po_sleve", "ySleva",
    "iTypDPH",    "yZaklad_dph1", "yZaklad_dph2", "yZaklad_dph0",    "cKod",              "cPopis_1",
    "cPopis_2",   "cPopis_3",     "ajobs_id",     "paket",           "yNaklady_MJ",       "yNaklady"};

// The positions of the members of an element in kElementMembers.
namespace element {
enum Member : std::size_t {
  czak, cTyp, oVeta, oSkladova_karta, nKulance_Koef, yCena_MJ, nMnozstvi, cMJ, yCena_pred_slevou, nSleva_proc,
  yCena_po_sleve, ySleva, iTypDPH, yZaklad_dph1, yZaklad_dph2, yZaklad_dph0, cKod, cPopis_1, cPopis_2, cPopis_3,
  ajobs_id, paket, yNaklady_MJ, yNaklady,
  kCount
};
}  // namespace element

// The shape that every element is made from: its 24 members, all null.
// Elements share its names until a member is added to or removed from one.
db::Bag makeElementShape();
inline const db::Bag& elementShape() {
  static const db::Bag shape = makeElementShape();
  return shape;
}

// A member of an element: by its position while the element has the
// members it was made with (a reader of many elements skips the look-up by
// name), else by its name (Error 1734 when it is gone).
inline const db::Value& elementMember(const db::Bag& el, element::Member at) {
  return el.sharesNames(elementShape()) ? el.value(at) : el.get(kElementMembers[at]);
}

// T(n): the number right-aligned in ten characters, as the keys of the
// recapitulation and the jobs carry it.
std::string recapKey(std::int64_t n);
// A package code as a key: blank-padded or cut to 50 characters.
std::string packageKey(std::string_view code);

class zak_operace_info : public host::framework::BusinessObject {
 public:
  zak_operace_info();
  ~zak_operace_info() override;

  // ---- Properties, in the order the constructor sets them.
  int iVersion = 2;
  int iFlags = 0;
  std::shared_ptr<host::framework::com_data> oData;
  db::BagPtr oAozak;
  std::string cCzak;
  std::string cCzakR;
  std::string cTypVRodici;
  std::int64_t iAozak_id = 0;
  int iTypdphDJM = 0;
  std::int64_t iAozak_id_current = 0;
  std::string cTextZakazky;
  std::string cPopisOpravy;
  db::CollectionPtr oOperace = db::Collection::make();
  db::CollectionPtr oJobs = db::Collection::make();
  db::CollectionPtr oTextZakazky = db::Collection::make();
  db::CollectionPtr oPopisOpravy = db::Collection::make();
  db::CollectionPtr oRekapitulace = db::Collection::make();
  db::CollectionPtr oPakety = db::Collection::make();
  db::BagPtr oPaket;
  db::CollectionPtr oVyscitaneVydeje;
  db::CollectionPtr oVyscitanePozice;
  bool lKolekce = false;
  bool lScatterName = true;
  std::string cAliasAozak;
  std::string cAliasAopozice;
  std::string cAliasSkarty;
  int iZakazekOK = 0;
  std::string cCRLF = "\r\n";

  // ---- Entries.
  // One job order by number (text, 8 characters after trimming) or header id
  // (number). The number of elements in oOperace, or -1 / -2 with
  // cErrorMessage. A flags argument that is not a number keeps iFlags.
  int _get(const db::Value& teKey, const db::Value& tiFlags = {});
  // The package entry of one job order into oPaket (null when it has none):
  // 1, or -1 / -2 with cErrorMessage.
  int _get_package_info(const db::Value& tcCzak, const db::Value& tcPaket);
  // Several job orders: a collection of bags naming each by czak or
  // aozak_id; the number of job orders filled, or a negative result.
  int _get_collection(const db::Value& teKey, const db::Value& tiFlags = {});
  // A job order with every job order that it credits, directly or through
  // further credit notes: the number of elements, or a negative result.
  int _get_business_case(const db::Value& teKey, const db::Value& tiFlags = {});
  // Reading ahead, for a caller that gets many job orders of the working
  // tables one by one while their rows stand still (a report over a window
  // of invoiced job orders, within one read transaction): the headers,
  // labour positions, issued parts, reservations, supplier orders, texts,
  // JOB records (where their tag CZAK orders by czak alone) and financial
  // items of the job orders named (by czak, 8 characters), and the stock
  // items of their parts, are read table by table at once, and a
  // later _get of one of them takes its rows from what was read instead of
  // seeking them; it then moves no record pointer of those tables. Job
  // orders not named, a parent of a derived job order that was not named,
  // and tables that are not open or hold pending buffered rows or a filter
  // are read as without it. The job orders are read `part` at a time, in
  // the order named: a _get of one outside the part held reads the part
  // that begins with it, and the rows of a job order are handed over to its
  // first _get (a later one reads the tables). The rows are those of the
  // moment of reading: a caller that writes these tables drops it (or reads
  // ahead again). The tables must be open in the current data session
  // (openInfoTables); an error while reading ahead leaves the object
  // without it. While it reads ahead, the object keeps its data object
  // open from one call to the next and puts the workspace back when the
  // read-ahead is dropped (or the object ends).
  //
  // A caller that has read the working headers of those job orders itself
  // hands them over: a cursor of rows of the working header table in that
  // table's layout, and the read mark of that table taken before they were
  // read. A job order's header is then taken from there, not read again,
  // when the mark still holds at the reading ahead and the table holds
  // exactly one header of that number.
  struct HeadersRead {
    const db::WorkArea* rows = nullptr;
    std::optional<db::DataSession::ReadMark> mark;
  };
  // The job orders read at a time by default: few enough that their rows
  // are still near at hand when their reads use them, and that the rows
  // freed make room for the next part's.
  static constexpr std::size_t kReadAheadPart = 25;
  void readAhead(const std::vector<std::string>& czaks, std::size_t part, const HeadersRead& headers);
  void readAhead(const std::vector<std::string>& czaks, std::size_t part = kReadAheadPart);
  void dropReadAhead();

  // The class's own error writer: "Došlo ke konfliktu:", two CR LF and the
  // framework writer's text for the error. A null error gives "". With a
  // target the text goes there and cErrorMessage is left alone; otherwise
  // cErrorMessage takes it unless a message is set.
  std::string zapis_error(const db::ObjectPtr& toObj, const host::ErrorInfo* toError,
                          std::string* tcErrorMessage = nullptr);

 private:
  struct OrderToRead;  // a job order of the current read
  struct FinItem;      // an active financial item of a job order read
  struct Accumulator;  // a recapitulation entry while it is filled
  struct Element;      // what an element is made of
  struct ReadAhead;    // the rows read ahead
  struct TextLine {
    std::int64_t ajobs_id = 0;
    bool zakazka = true;  // a line of the job-order text, else of the repair description
    std::string text;
  };

  // Steps of the entries; each traps its own errors.
  bool open_data();
  bool test_parametru(const db::Value& teKey, const db::Value& tiFlags, bool recordCurrent, bool collectionAllowed);
  bool napln_joby();
  bool napln_joby_kolekce();
  bool napln_operace();
  bool napln_operace_kolekce();
  bool napln_texty();
  bool napln_texty_kolekce();
  bool postSteps(bool collection);
  bool zjisti_dobropisovane(const db::Value& teKey, db::Value& key);

  // Parts of the steps.
  void memberTest(const db::CollectionPtr& entries);
  bool findHeader(const std::string& czak, std::int64_t id, bool byId, int& source);
  void readFinancialItems(const std::vector<std::int64_t>& ids);
  void useTablesOf(int source);
  void fillOne();
  void napln_pozice();
  void napln_material();
  void readIssues(const std::string& czak, int slot);
  void pridej_pozici(const opinfo::Row& r, const std::vector<int>& c, int slot);
  Element material(const opinfo::Row& r, const std::vector<int>& c, int slot) const;
  void request(const opinfo::Row& r, const std::vector<int>& c, const char* kind);
  void pridej_rezervaci(const opinfo::Row& r, const std::vector<int>& c);
  void pridej_objednavku(const opinfo::Row& r, const std::vector<int>& c);
  // Visits the rows of a job order in a table keyed by czak on the tag CZAK:
  // those read ahead, or walked.
  template <typename Fn>
  void eachRow(const char* alias, const std::string& czak, Fn&& fn);
  // Whether the rows of a job order in a table keyed by czak come from the
  // read-ahead (handed over once); `rows` holds none then when it has none there.
  bool takeAhead(const char* alias, const std::string& czak, std::vector<db::BagPtr>*& rows);
  // The copy of a job order's header read ahead; null when it was not.
  db::BagPtr headerAhead(const std::string& czak);
  void readAheadPart(std::size_t from);
  void readAheadPartOrDrop(std::size_t from);  // an error drops the read-ahead
  // The copy of a stock item read ahead; `known` tells whether it was read
  // ahead (null then when there is none).
  db::BagPtr stockAhead(std::int64_t poloz, bool& known) const;
  void addElement(Element&& d, db::BagPtr copy, bool stockCopy, std::int64_t poloz);
  void contribute(int kind, const std::string& label, const db::Money (&amounts)[7]);
  void pridej_do_paketu(const std::string& paket, db::Money pred, db::Money po);
  void zarad_do_jobu(const db::BagPtr& el, std::int64_t ajobs_id);
  void napln_djm();
  void napln_finpol();
  void finalizuj_soucet();
  void flushRecapitulation();
  // The job of the items of a job order bound to no JOB record, with the members of a job.
  db::BagPtr unassignedJob(const std::string& czak);
  db::BagPtr newJob(db::BagPtr record);
  void readTexts(const std::string& alias, const std::string& czak, std::vector<TextLine>& lines, bool& withJobIds);
  void fillJobTexts(const db::BagPtr& job, const std::vector<TextLine>& lines, bool withJobIds);

  // The list steps of the flags.
  void vyscitej_vydeje(bool withCzak);
  void vyscitej_vydeje_pkx();
  void vyscitej_pozice();
  void serazeni_polozek();
  db::CollectionPtr sumKind(char kind, bool byStockItem, bool withCzak);
  std::string groupKey(const db::Bag& el, bool byStockItem, bool withCzak) const;

  // Frame of the entries.
  void newResults();
  void noteHeader();
  void putHeaderBack();
  int endCall(bool ok, int success);
  void releaseData();
  [[noreturn]] void refuseAlways(const std::string& text, int code = -2);
  db::DataSession& ds() const;
  bool jobsOpen() const;

  std::unique_ptr<ReadAhead> ahead_;
  std::vector<OrderToRead> orders_;
  std::vector<FinItem> finItems_;
  std::vector<Accumulator> recap_;  // in the order of oRekapitulace
  std::map<std::string, std::size_t> recapIndex_;  // by key, for a collection read
  // The entry of a key in recap_; kNoEntry when there is none.
  std::size_t recapEntry(const std::string& key) const;
  // Of a single job order: the entries of labour, material and the total in
  // recap_ once made (kNoEntry before).
  static constexpr std::size_t kNoEntry = static_cast<std::size_t>(-1);
  std::size_t recapAt_[3] = {kNoEntry, kNoEntry, kNoEntry};
  // The element lists of the jobs that the elements of the job order being
  // filled went to, by the JOB id.
  std::vector<std::pair<std::int64_t, db::Collection*>> jobLists_;
  std::string cTextAlias_;       // text table of the job order being read
  bool headerRecorded_ = false;  // this call noted the working header table's record
  std::int64_t headerRecno_ = 0;  // and its record number
  bool lastGetOk_ = false;       // the object's last call was a successful _get
  double sazbaMech_ = 0;         // z_sazbame of the workshop settings
  // The data object of the last call, released, with its class: the next
  // call opens its tables again through it instead of registering them anew.
  std::shared_ptr<host::framework::com_data> dataKept_;
  std::string dataKeptClass_;
  // The first unassigned job made from a layout of the JOB table (its list
  // emptied), the blank record it was made from, and the positions of its
  // number, list, JOB id and texts.
  db::BagPtr unassignedShape_, unassignedBlank_;
  std::size_t unassignedCzak_ = 0, unassignedList_ = 0, unassignedJobId_ = 0, unassignedTexts_[2] = {0, 0};
  // The VAT object of the total, made by the class registry of the host
  // (null: none), kept while the registry would make it alike: the same host
  // and registry at the same generation.
  std::shared_ptr<host::framework::cdph> vat_;
  const void* vatHost_ = nullptr;
  const void* vatRegistry_ = nullptr;
  std::uint64_t vatGeneration_ = 0;
  const host::framework::cdph& vatObject();
};

// The tables the operation info reads, opened in the current data session
// and kept open while the returned data object lives (its release puts the
// session's workspace back): a caller that reads many job orders holds it
// for its run, and each _get then uses the tables as they stand instead of
// opening and closing them. Throws db::Error with the data object's text
// when a table does not open.
std::shared_ptr<host::framework::DataObject> openInfoTables();

}  // namespace joborder
