#pragma once

#include <memory>
#include <vector>

#include "app/features/shared/renderer_inputs.h"
#include "view_node.h"

// Small trees the canvas renderers' tests share, so that one table of renderers can run over the
// same fixture each renderer's own tests use.
namespace quorvane::app::test {

// A folder with one file of its own, and a loose file.
inline RendererInputs forceViewInputs() {
    RendererInputs in;
    in.nodes = std::make_shared<const std::vector<ScanNode>>(
        std::vector<ScanNode>{viewNode("folder", "root", NodeKind::directory, 100, FileCategory::video),
                              viewNode("inner", "folder", NodeKind::file, 30, FileCategory::photos),
                              viewNode("loose", "root", NodeKind::file, 60, FileCategory::audio)});
    in.revision = 1;
    return in;
}

// top → mid → deep (a folder at depth 3), a file beside mid and one beside top.
inline RendererInputs radialTreeViewInputs() {
    RendererInputs in;
    in.nodes = std::make_shared<const std::vector<ScanNode>>(
        std::vector<ScanNode>{viewNode("top", "root", NodeKind::directory, 100, FileCategory::video),
                              viewNode("mid", "top", NodeKind::directory, 80, FileCategory::video),
                              viewNode("deep", "mid", NodeKind::directory, 60, FileCategory::video),
                              viewNode("side", "top", NodeKind::file, 20, FileCategory::audio),
                              viewNode("loose", "root", NodeKind::file, 50, FileCategory::photos)});
    in.revision = 1;
    return in;
}

} // namespace quorvane::app::test
