#include "snippet_overlay.hpp"

#include <QCursor>
#include <cmath>

#include "kit/placement.hpp"
#include "overlay_window.hpp"

namespace mvapp {

namespace {

class SnippetOverlay : public Overlay {
  public:
    explicit SnippetOverlay(std::unique_ptr<OverlayWindow> window) : window_(std::move(window)) {}
    void close() override { window_->close(); }

  private:
    std::unique_ptr<OverlayWindow> window_;
};

QRect toQRect(const Rect& r) {
    return QRect(static_cast<int>(std::lround(r.x)), static_cast<int>(std::lround(r.y)),
                 static_cast<int>(std::lround(r.width)), static_cast<int>(std::lround(r.height)));
}

}  // namespace

std::unique_ptr<Overlay> makeSnippetOverlay(Scheduler& scheduler, SnippetOverlayRequest request) {
    auto window = std::make_unique<OverlayWindow>(
        scheduler, std::move(request.templates), std::move(request.onSelect),
        std::move(request.onClose),
        keepWithin(toQRect(request.frame), availableAreaAt(QCursor::pos())));
    window->setupUI();
    window->present();
    return std::make_unique<SnippetOverlay>(std::move(window));
}

}  // namespace mvapp
