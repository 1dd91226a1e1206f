/*
 * Fills a class registry with factories, each filed under a class name and a library. Most classes
 * are entered directly, while a few groups add their own entries through register functions that
 * receive the same registry. The container has a separate function because its factory depends on
 * a choice of the caller.
 */
#include "host/framework/framework_services.h"

#include "host/framework/cdph.h"
#include "host/framework/ciselniky.h"
#include "host/framework/closedf.h"
#include "host/framework/oplog.h"
#include "host/framework/sftp_senders.h"
#include "host/framework/slevy_grupe.h"
#include "host/framework/vozy.h"
#include "host/framework/wait.h"
#include "host/framework/xml_builder.h"
#include "host/framework/zvyhodneni.h"
#include "host/framework/zzid.h"
#include "host/ui/labour_positions.h"

namespace host::framework {

namespace {

// Each call of the returned factory creates a new object, so callers share no state through it. T
// needs a default constructor and must convert to db::ObjectPtr.
template <typename T>
ClassRegistry::Factory make() {
  return [] { return db::ObjectPtr(std::make_shared<T>()); };
}

}  // namespace

void registerFrameworkServices(ClassRegistry& c) {
  c.add("zzid", kLibKrsTools, make<zzid>());
  c.add("zzid", kLibComKrsTools, make<zzid>());
  c.add("Ws_log", kLibOperationLog, make<Ws_log>());
  c.add("closedf", kLibCore, make<closedf>());
  c.add("cdph", kLibCore, make<cdph>());
  c.add("tvorba_xml", kLibKrsTools, make<tvorba_xml>());
  c.add("_com_tvorba_xml", kLibComKrsTools, make<com_tvorba_xml>());
  c.add("frmCekejte", kLibKrsTools, make<frmCekejte>());
  c.add("_com_frmcekejte", kLibComKrsTools, make<com_frmcekejte>());
  c.add("ciselniky", kLibCodeLists, make<ciselniky>());
  c.add("ciselniky", kLibCodeListsEet, make<ciselniky>());
  c.add("O_VOZY", kLibVehicles, make<O_VOZY>());
  registerSftpSenders(c);
  registerPromotionSearcher(c);
  registerAdvantages(c);
}

// The flag is captured by value: the factory runs after this function has returned, and each
// control it makes gets the choice given at registration.
void registerDravikContainer(ClassRegistry& registry, bool showsOmrila) {
  registry.add(ui::positions::kDravikClass, ui::positions::kDravikLibrary,
               [showsOmrila] { return ui::madeControl<ui::CntDravikPozice>(showsOmrila); });
}

}  // namespace host::framework
