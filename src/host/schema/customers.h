// The host's customer tables under the folder "zakaznik": customers, their
// contact persons, addresses and contact channels, rabat groups, customer
// groups and the consent records of contact persons.
#pragma once

#include <vector>

#include "host/schema/schema.h"

namespace host::schema {

// Customers, their contact persons, addresses and the contact channels of
// each contact person.
inline constexpr const char* kCustomers = "zakaznik\\zakaz_ev";
inline constexpr const char* kContacts = "zakaznik\\zakaz_ko";
inline constexpr const char* kAddresses = "zakaznik\\zakadr_d";
inline constexpr const char* kChannels = "zakaznik\\zakaz_ts";
// The rabat groups of the code list and the groups given to each customer.
inline constexpr const char* kRabatGroups = "zakaznik\\zakaz_rs";
inline constexpr const char* kRabatGroupsOfCustomers = "zakaznik\\zakaz_zrs";
// Consent records of contact persons and the parties they are given to.
inline constexpr const char* kConsents = "zakaznik\\gdpr\\zakaz_gdpr";
inline constexpr const char* kConsentParties = "zakaznik\\gdpr\\ge_spou";

std::vector<TableDef> customerTables();

}  // namespace host::schema
