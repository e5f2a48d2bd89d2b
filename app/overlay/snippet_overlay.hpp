// The agent's snippet overlay: OverlayWindow behind the agent's Overlay interface.
#pragma once

#include <memory>

#include "kit/agent_ui.hpp"
#include "kit/scheduler.hpp"

namespace mvapp {

// Makes the overlay for `request`, builds it and shows it in front with the keyboard. The
// overlay's delays run on `scheduler`, which outlives it.
std::unique_ptr<Overlay> makeSnippetOverlay(Scheduler& scheduler, SnippetOverlayRequest request);

}  // namespace mvapp
