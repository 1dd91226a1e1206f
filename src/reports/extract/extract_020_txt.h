// extract_020 of the library extract_020_txt: the Slovak text edition of the
// brand data extract. The job program extract_063_automat creates it in a
// Slovak installation (goVC.iNarodSpec 2) and drives it as
//
//   job._is_scheduled(Value(63));  job._create(Value(63));  job._send_ftp(Value(63));
//
// It runs, selects and prepares the events of each branch as the core does
// (extract_core.h) and differs in this:
//   - operation ids 2001/2002 (brand 20) and 6305/6306 (brand 63); a fifth
//     work folder FConf beside CSV;
//   - per branch, the Slovak records of its invoiced service and warranty
//     job orders and of its sold new cars (50 named fields, as the core
//     builds them: no brand in the consent query, "Private person" as the
//     company of a private person, the four suppression fields
//     cSuppressionSK, "No", unless that is empty; a reject line ends with
//     the brand-20 module's file name and version), no used cars;
//   - two pipe-separated UTF-8 files (as the core writes them) in CSV:
//       GSL_Service_ViraviveVazavazev_<brand name>_<YYYYMMDD>_<postfix>.txt
//       GSL_Sales_ViraviveVazavazev_<brand name>_<YYYYMMDD>_<postfix>.txt
//     brand name "Corvel_SK" or "BrynHalde_SK", the day the computer's
//     date when the files are written, the postfix the dealer's number at
//     the brand, cDealerPostfix of the extract's settings file. A second
//     branch, or a retry on the same day, finds the file of that name still
//     waiting and appends its records to it;
//   - the endpoint of the delivery from four one-value files of FConf
//     (the server and the user default to cSFTPAdress and cSFTPUser of the
//     extract's settings file, the folder to "/"):
//     fconf.txt the server ("host" or "host:port"), uconf.txt the user,
//     pconf.txt the password, dconf.txt the remote folder ("/" without it),
//     each the whole text without the blanks and line ends around it (see
//     host/platform/text_file.h); the password is never written anywhere,
//     and a pconf.txt that others than its owner may read is made its
//     owner's alone (not through a link; the run's first entry says what
//     it found). The files GSL_*.txt go
//     by the framework's sftpcom sender and into CSV\Archiv as
//     <stem>_<YYYYMMDDhhmmss>_<cVerModulExe>.txt;
//   - besides its operation-log entries (a successful branch has two, one
//     per file), each outcome gets a row of the support log (zapis_log,
//     kind "EX"): a branch's two files with their counts, a failed branch,
//     each offered file, a failed entry that wrote no row.
#pragma once

#include <optional>
#include <string>

#include "host/session/errors.h"
#include "reports/extract/extract_core.h"

namespace reports::extract::txt {

// The brand-20 module, whose version the reject lines name.
inline constexpr const char* kBrand20ModuleFile = "_020.exe";

class extract_020 : public ExtractCore {
 public:
  extract_020();
  ~extract_020() override;

  int _send_ftp(const Value& brand = {}) override;

  // ---- State of the edition
  std::string cSuppressionSK = "No";  // the four suppression fields; empty: from the consent
  std::string cVersion_020;           // the brand-20 module's version (the reject lines)
  // The endpoint of the delivery (FConf).
  std::string cSFTPAdress, cSFTPUser, cSFTPPwd;
  std::string cSFTPRemonteDirectory = "/";
  // The dealer's number at the brand in the file names (the settings file).
  std::string cDealerPostfix;
  // The files of the branch being processed (named also when not written).
  std::string cXMLFileNameService, cXMLFileNameSales;

  // ---- Records of a branch (true also when an event gives none)
  bool vytvor_vetu_pro_export() override { return vytvor_vetu_pro_export_sk(); }
  bool vytvor_vetu_pro_export_car_sold() override { return vytvor_vetu_pro_export_car_sold_sk(); }
  bool vytvor_vetu_pro_export_used_car() override { return true; }  // no used cars here
  bool vytvor_vetu_pro_export_sk() { return slovakRecord(true); }
  bool vytvor_vetu_pro_export_car_sold_sk() { return slovakRecord(false); }

  // ---- Files of a branch
  bool exportuj_vysledky_do_csv() override { return result2csv_sk(); }
  bool result2csv_sk();
  // "Corvel_SK" (20), "BrynHalde_SK" (63).
  std::string brandName() const;

  // ---- Delivery of one file: by sftpcom to the FConf endpoint.
  bool odesli_soubor_ws_sk(const std::string& tcJmenoTXT, const std::string& tcObsahTXT,
                           const std::string& tcPathTXT, bool& tlOKSend, std::string& tcTextResult) override;
  bool odesli_soubor_ws(const std::string& tcJmenoTXT, const std::string& tcObsahTXT, const std::string& tcPathTXT,
                        bool& tlOKSend, std::string& tcTextResult) override {
    return odesli_soubor_ws_sk(tcJmenoTXT, tcObsahTXT, tcPathTXT, tlOKSend, tcTextResult);
  }

  // ---- A row of the support log (host/framework/support_log.h); true
  // when it was written.
  bool zapis_log(const Value& tiVysledek, const Value& tcSoubor, const Value& tcJmenoSouboru = {},
                 const Value& tcPopis = {}, const std::optional<host::ErrorInfo>& toError = std::nullopt,
                 host::db::ObjectPtr toObjekt = nullptr, const Value& tiFlags = {});

 protected:
  bool readSettings() override;
  bool branchEvents() override;
  void logBranchOutcome(bool ok, const std::string& failureText) override;
  std::string branchSuccessText() const override;
  void failureLogged() override;
  SlovakRecordRules slovakRecordRules() const override;
  std::string rejectLineEnd() override;
  std::string deliveryMask() const override { return "GSL_*.txt"; }
  std::string deliveryWord() const override { return "TXT"; }
  void logDelivery(const std::string& fileName, bool sent, const std::string& text) override;

 private:
  // The FConf files; a pconf.txt that others may read becomes its owner's.
  void readEndpoint();
  // Why the endpoint cannot be used ("" when it can).
  std::string endpointProblem() const;

  bool sending_ = false;  // _send_ftp is running
};

}  // namespace reports::extract::txt
