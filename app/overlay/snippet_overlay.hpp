// The agent's snippet overlay: OverlayWindow behind the agent's Overlay interface.
#pragma once

#include <memory>

#include "kit/agent_ui.hpp"

namespace mvapp {

// Makes the overlay for `request`, builds it and shows it in front with the keyboard.
std::unique_ptr<Overlay> makeSnippetOverlay(SnippetOverlayRequest request);

}  // namespace mvapp
