// The cursors of the PRISM extract that outlive the step that makes them.
// The selection leaves them in the current data session, each keyed cursor
// ordered by its key and carrying a tag of the key's name; the export modes
// and the document builder read them:
//
//   run:      cAozakVse, cAopozice (czak_skut), cSkarty (czak_skut), and
//             while lSouhlasy cSeznamPrism (z_id), cPrismSouhlasy (zk_id)
//   branch:   cPultVarianty, cVsechnyVarianty (var), cAozak2send,
//             cMechanickeKategorie, cElektrikarskeKategorie,
//             cKarosarskeKategorie, cLakyrnickeKategorie, cKarosLakKategorie
//             (p_id), cSklady, cSklad (sklad_id), cSubtotals (czak)
//   document: cAozak (writable), the job orders of the document being built
//
//   auto& pos = ds.area(cursors::kAopozice);
//   ds.queryValue("SELECT MIN(adatfa) FROM " PRISM_CAOZAK2SEND);
//
// Each name is written once, as the literal below that the SQL texts of the
// extract are put together with (names are not case-sensitive there), and
// as the constant that code uses.
#pragma once

#define PRISM_CAOZAKVSE "cAozakVse"
#define PRISM_CAOPOZICE "cAopozice"
#define PRISM_CSKARTY "cSkarty"
#define PRISM_CSEZNAMPRISM "cSeznamPrism"
#define PRISM_CPRISMSOUHLASY "cPrismSouhlasy"
#define PRISM_CPULTVARIANTY "cPultVarianty"
#define PRISM_CVSECHNYVARIANTY "cVsechnyVarianty"
#define PRISM_CAOZAK2SEND "cAozak2send"
#define PRISM_CMECHANICKEKATEGORIE "cMechanickeKategorie"
#define PRISM_CELEKTRIKARSKEKATEGORIE "cElektrikarskeKategorie"
#define PRISM_CKAROSARSKEKATEGORIE "cKarosarskeKategorie"
#define PRISM_CLAKYRNICKEKATEGORIE "cLakyrnickeKategorie"
#define PRISM_CKAROSLAKKATEGORIE "cKarosLakKategorie"
#define PRISM_CSKLADY "cSklady"
#define PRISM_CSKLAD "cSklad"
#define PRISM_CSUBTOTALS "cSubtotals"
#define PRISM_CAOZAK "cAozak"

namespace reports::prism::cursors {

// Of the run.
inline constexpr const char* kAozakVse = PRISM_CAOZAKVSE;
inline constexpr const char* kAopozice = PRISM_CAOPOZICE;
inline constexpr const char* kSkarty = PRISM_CSKARTY;
inline constexpr const char* kSeznamPrism = PRISM_CSEZNAMPRISM;
inline constexpr const char* kPrismSouhlasy = PRISM_CPRISMSOUHLASY;
// Of the branch.
inline constexpr const char* kPultVarianty = PRISM_CPULTVARIANTY;
inline constexpr const char* kVsechnyVarianty = PRISM_CVSECHNYVARIANTY;
inline constexpr const char* kAozak2send = PRISM_CAOZAK2SEND;
inline constexpr const char* kMechanickeKategorie = PRISM_CMECHANICKEKATEGORIE;
inline constexpr const char* kElektrikarskeKategorie = PRISM_CELEKTRIKARSKEKATEGORIE;
inline constexpr const char* kKarosarskeKategorie = PRISM_CKAROSARSKEKATEGORIE;
inline constexpr const char* kLakyrnickeKategorie = PRISM_CLAKYRNICKEKATEGORIE;
inline constexpr const char* kKarosLakKategorie = PRISM_CKAROSLAKKATEGORIE;
inline constexpr const char* kSklady = PRISM_CSKLADY;
inline constexpr const char* kSklad = PRISM_CSKLAD;
inline constexpr const char* kSubtotals = PRISM_CSUBTOTALS;
// Of the document.
inline constexpr const char* kAozak = PRISM_CAOZAK;

}  // namespace reports::prism::cursors
