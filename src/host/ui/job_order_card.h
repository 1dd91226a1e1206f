// The host's job-order card as the module sees it: a form of the host whose
// members (added at run time, Control::props) are the job-order object
// `cusZakazka`, the area `ident_oblast` ("TVORBA ZAKAZKY" while a new job
// order is being created, which has no number yet) and whose control
// `cntSlevaFrame` holds the applied-discount panels.
//
//   ui::Form* f = ui.activeForm();
//   if (auto zak = ui::cusZakazka(f)) {                        // the form is a job-order card
//     db::BagPtr endCustomer = ui::jobOrderObject(f, "oKoncovy");
//     bool creating = ui::creatingJobOrder(f);
//   }
//
// Members of cusZakazka that the module reads or writes: czak (text of 8),
// dzk_id and tzk_id (the variant), oZak_slevy (the card's discount engine),
// oObjednatel and oKoncovy (orderer and end customer), oVozidla (vehicle),
// oVzk (variant record), zak_datfa and zak_datuk (invoice and end dates),
// lSmlouva, zak_typslevy, iSmlouvaZdroj, z_drzitel and z_odberatel. How the
// card keeps and shows them is the host's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/db/value.h"
#include "host/ui/form.h"

namespace host::ui {

namespace card {
inline constexpr const char* kJobOrder = "cusZakazka";
inline constexpr const char* kArea = "ident_oblast";
inline constexpr const char* kPanelHolder = "cntSlevaFrame";
// ident_oblast while a job order is being created.
inline constexpr const char* kCreating = "TVORBA ZAKAZKY";
// The card's class and library, as the host creates it.
inline constexpr const char* kCardClass = "frmzakazka";
inline constexpr const char* kCardLibrary = "zakazka";
}  // namespace card

// The job-order object of a form: its member cusZakazka when that is a
// property bag; null for no form, a form without it, or another value.
db::BagPtr cusZakazka(const Form* form);
// A member of the form's job-order object when it is a property bag (a
// customer, the vehicle, the variant record); null otherwise.
db::BagPtr jobOrderObject(const Form* form, std::string_view member);
// An object member of the form's job-order object (the engine oZak_slevy);
// null when it is missing or not an object.
db::ObjectPtr jobOrderMember(const Form* form, std::string_view member);
// ident_oblast of a form when it is text.
std::optional<std::string> identOblast(const Form* form);
// The form is a job-order card on which a job order is being created
// (ident_oblast "TVORBA ZAKAZKY", trailing blanks not counted).
bool creatingJobOrder(const Form* form);
// The panel holder cntSlevaFrame of a form; null when it has none.
Container* panelHolder(Form* form);

}  // namespace host::ui
