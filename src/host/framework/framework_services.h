// Registers the framework's service classes under the class and library
// names their callers use.
#pragma once

#include "host/session/class_registry.h"

namespace host::framework {

// Library names (ClassRegistry reduces any path of them to the file stem).
inline constexpr const char* kLibKrsTools = "_krs_tools";
inline constexpr const char* kLibComKrsTools = "_com__krs_tools";
inline constexpr const char* kLibOperationLog = "frmwww2";
inline constexpr const char* kLibCore = "core_libs";
inline constexpr const char* kLibCodeLists = "tolva";
inline constexpr const char* kLibCodeListsEet = "tolva_eet";
inline constexpr const char* kLibVehicles = "vozy";

// zzid (_krs_tools, _com__krs_tools), Ws_log (frmwww2), closedf and cdph
// (core_libs), tvorba_xml and frmCekejte (_krs_tools), _com_tvorba_xml and
// _com_frmcekejte (_com__krs_tools), ciselniky (tolva, tolva_eet), O_VOZY
// (vozy), slevy_grupe (_qor_tools) and zvyhodneni_comm (_com__krs_tools,
// without terms of favour).
void registerFrameworkServices(ClassRegistry& classes);

// The brand-1 module's container of the labour-position form,
// cntdravikpozice of integrace_dravik (host::ui::CntDravikPozice, its
// cmdOmrila showing or not), as that module's class factory makes it.
void registerDravikContainer(ClassRegistry& registry, bool showsOmrila = true);

}  // namespace host::framework
