// The editor's model-view port filled by the 3D viewports: each `ModelView` is a `Viewport3D` painting into
// the editor's window, which keeps the frames it was handed as images until the viewport drops them.
#pragma once

#include <memory>

#include "pennet_editor/view/services.h"

namespace pennet {

// Makes 3D viewports for the editor. Frames go through pixel-buffer surfaces where the platform has them
// and the editor allows them, and through CPU readback everywhere else.
std::shared_ptr<pennet_editor::view::ModelViews> model_views();

}  // namespace pennet
