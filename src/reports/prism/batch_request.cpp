#include "reports/prism/batch_request.h"

#include <string>

#include "host/platform/text_file.h"
#include "host/session/formats.h"

namespace reports::prism {

BatchRequest readBatchRequest(std::string_view text) {
  BatchRequest asked;
  for (std::string_view line : host::platform::textLines(text)) {
    const std::string upper = host::db::upperName(line);
    for (const char* key : {"DAVKA_OD", "DAVKA_DO"}) {
      const std::string_view k(key);
      if (upper.find(k) == std::string::npos) continue;
      std::string rest;
      for (std::size_t i = 0; i < upper.size();) {
        if (upper.compare(i, k.size(), k) == 0) {
          i += k.size();
          continue;
        }
        const char c = upper[i++];
        if (c != ':' && c != '=' && c != ' ' && c != '\t') rest += c;
      }
      const host::db::Date d = host::ctod(rest);
      if (d.isEmpty()) continue;
      (k == "DAVKA_OD" ? asked.from : asked.to) = d;
    }
  }
  return asked;
}

}  // namespace reports::prism
