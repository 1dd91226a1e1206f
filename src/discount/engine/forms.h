// The two forms the engine opens itself, as classes of its class library
// (the dialogs library registers them): the show-contract form and the
// insurer-contract picker. The engine creates them by class name and talks
// to them through these interfaces.
#pragma once

#include "host/db/value.h"

namespace discount {

class zak_slevy;

inline constexpr const char* kShowContractClass = "frmzobrazitslevu";
inline constexpr const char* kInsurerPickerClass = "frmslseznampojistoven";
// The brand's own show-contract form: this prefix and the source number.
inline constexpr const char* kBrandShowContractPrefix = "frmZobrazitSlevu_";
// The cursors the show-contract form shows, built by the engine.
inline constexpr const char* kShownLabour = "ccSmlPrace";
inline constexpr const char* kShownMaterial = "ccSmlMater";

// A show-contract form: its input set before Show, iResult bit 0 set when
// the user chose Apply. Show is modal and returns when the form is hidden
// or released.
class ShowContractForm {
 public:
  virtual ~ShowContractForm() = default;
  host::db::BagPtr oSmlouva, oZakaznik, oVozidlo;
  int iFlags = 0;
  int iResult = 0;
  virtual void Show() = 0;
};

// The insurer-contract picker: _do with the engine that opened it; 1 after
// it was shown, else negative. Afterwards the engine's iZdrojSlevy is 3 when
// the user took a contract and 0 otherwise.
class InsurerPicker {
 public:
  virtual ~InsurerPicker() = default;
  virtual int _do(zak_slevy& toParent) = 0;
};

}  // namespace discount
