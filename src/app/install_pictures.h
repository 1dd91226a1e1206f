// The pictures of the module's forms as brandmod's installation provides
// them: the heading pictures of the PRISM settings form carry their words,
// the button and dialog pictures a plain symbol. Drawn with Qt into the
// installation's picture folder (graphics/bmp under the data root).
#pragma once

#include <filesystem>
#include <vector>

#include "host/ui/controls.h"

namespace app {

// Every picture the module's forms name.
std::vector<host::ui::PictureDef> modulePictures();

// Draws the pictures into the folder (made when missing); a file of the
// same name is replaced. Throws std::runtime_error naming a file it cannot write.
void writePictures(const std::filesystem::path& folder, const std::vector<host::ui::PictureDef>& pictures);

}  // namespace app
