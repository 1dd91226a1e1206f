// The classes of the brand data extract's libraries that the host creates by name.
#pragma once

#include "host/session/class_registry.h"

namespace reports::extract {

// Registers the library's classes with the class factory: the extract
// extract_020 in its library, its XML edition in extract_020_xml and its
// Slovak text edition in extract_020_txt, and the close hook with its
// mandatory-data dialog in each extract library (base, Slovak text, XML).
void registerExtractClasses(host::ClassRegistry& registry);

}  // namespace reports::extract
