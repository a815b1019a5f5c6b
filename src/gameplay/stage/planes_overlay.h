#pragma once
// The planes overlay: a small file per stage that corrects the walls, floors, prop boxes,
// enemy positions and a few checkpoint rules of the parsed stage document before the
// definition is read from it.
#include <string>

#include "app/core/json_util.h"

namespace vorn::gameplay {

// Merges the overlay into the stage document and returns a one-line summary of what
// changed ("3 floors, 2 walls in their checkpoints, 0 props' tops, 1 hit boxes, 0 enemies").
// The merge is whole or nothing: a member that cannot be applied (a checkpoint or prop
// name that is no number, a negative checkpoint number, a stage value of the wrong type)
// throws and leaves the document exactly as it was.
std::string applyPlanesOverlay(Json& document, const Json& overlay);

} // namespace vorn::gameplay
