// Stand-ins for the agent's windows: they record what the agent asked for and answer alerts
// from a script.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "kit/agent_ui.hpp"

namespace mvapp::fakes {

struct FakeUi {
    // Shared between the overlay handed to the agent and the record in overlays, so a test can
    // still see closed after the agent drops the overlay.
    struct OverlayState {
        SnippetOverlayRequest request;
        bool closed = false;
    };
    struct FakeOverlay : Overlay {
        std::shared_ptr<OverlayState> state;
        void close() override { state->closed = true; }
    };
    // visible starts true; raised counts bringToFront calls; onClosed is kept so a test can call
    // it to simulate the window closing.
    struct EditorState {
        bool visible = true;
        int raised = 0;
        std::function<void()> onClosed;
        EditorWindowRequest request;
    };
    struct FakeEditor : EditorWindow {
        std::shared_ptr<EditorState> state;
        bool isVisible() const override { return state->visible; }
        void bringToFront() override { ++state->raised; }
    };

    // Each status item's menu, in creation order.
    std::vector<std::vector<MenuEntry>> statusItems;
    std::vector<AlertSpec> alerts;
    std::deque<int> answers;  // the button each alert gets; -1 when none is left
    std::vector<std::shared_ptr<OverlayState>> overlays;
    std::vector<std::shared_ptr<EditorState>> editors;
    int terminations = 0;

    AgentUi make() {
        AgentUi ui;
        ui.makeStatusItem = [this](const std::vector<MenuEntry>& menu) {
            statusItems.push_back(menu);
            // The handle is a placeholder object; only the recorded menu matters.
            return std::make_shared<int>(0);
        };
        ui.runAlert = [this](const AlertSpec& spec) {
            alerts.push_back(spec);
            // When the script is used up, the alert is answered with -1.
            if (answers.empty()) return -1;
            const int answer = answers.front();
            answers.pop_front();
            return answer;
        };
        ui.makeSnippetOverlay = [this](SnippetOverlayRequest request) {
            auto overlay = std::make_unique<FakeOverlay>();
            overlay->state = std::make_shared<OverlayState>(OverlayState{std::move(request)});
            overlays.push_back(overlay->state);
            return std::unique_ptr<Overlay>(std::move(overlay));
        };
        ui.makeEditorWindow = [this](EditorWindowRequest request) {
            auto editor = std::make_unique<FakeEditor>();
            editor->state = std::make_shared<EditorState>();
            // onClosed is copied out before the request is moved into the state.
            editor->state->onClosed = request.onClosed;
            editor->state->request = std::move(request);
            editors.push_back(editor->state);
            return std::unique_ptr<EditorWindow>(std::move(editor));
        };
        ui.activateSelf = [] {};
        // Counts terminate requests instead of ending the process.
        ui.terminate = [this] { ++terminations; };
        return ui;
    }
};

}  // namespace mvapp::fakes
