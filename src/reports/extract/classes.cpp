/*
 * Registers the factories of the extract classes. The three extracts share one class name and are
 * told apart by their library, and under each of these libraries a close hook and the mandatory
 * dialog are added as well.
 */
#include "reports/extract/classes.h"

#include <memory>

#include "frame/close_hook.h"
#include "frame/module.h"
#include "reports/extract/close_hook.h"
#include "reports/extract/extract_020.h"
#include "reports/extract/extract_020_txt.h"
#include "reports/extract/extract_020_xml.h"
#include "reports/extract/mandatory_dialog.h"

namespace reports::extract {

void registerExtractClasses(host::ClassRegistry& registry) {
  registry.add(frame::classes::kExtract, frame::classes::kExtractLib, [] { return std::make_shared<extract_020>(); });
  registry.add(frame::classes::kExtract, frame::classes::kExtractXmlLib,
               [] { return std::make_shared<xml::extract_020>(); });
  registry.add(frame::classes::kExtract, frame::classes::kExtractTxtLib,
               [] { return std::make_shared<txt::extract_020>(); });
  for (const char* library : {frame::classes::kExtractLib, frame::classes::kExtractTxtLib,
                              frame::classes::kExtractXmlLib}) {
    // The hook is told which library it belongs to. The pointer is captured by value, because the
    // factory can run after the loop variable is gone.
    registry.add(frame::classes::kCloseHook, library,
                 [library] { return std::make_shared<extract_020_akce>(library); });
    registry.add(kMandatoryDialog, library, [] { return std::make_shared<frmnastavmandatory_020>(); });
  }
}

}  // namespace reports::extract
