/*
 * Wraps the request's templates, callbacks and frame in a new OverlayWindow and returns what
 * openOverlay makes of it.
 */
#include "snippet_overlay.hpp"

#include "overlay_window.hpp"

namespace mvapp {

std::unique_ptr<Overlay> makeSnippetOverlay(Scheduler& scheduler, SnippetOverlayRequest request) {
    return openOverlay(std::make_unique<OverlayWindow>(
        scheduler, std::move(request.templates), std::move(request.onSelect),
        std::move(request.onClose), overlayFrame(request.frame)));
}

}  // namespace mvapp
