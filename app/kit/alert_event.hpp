// AlertEvent: one transient message for a screen's banner (a text, a kind and a display time).
// Events are told apart by their random id, so two events with the same text are still two.
#pragma once

#include <string>

namespace mvapp {

struct AlertEvent {
    enum class AlertType { success, error, warning, info };

    std::string id;  // a random version-4 UUID, lower-case text
    std::string message;
    AlertType type = AlertType::info;
    double duration = 0;  // seconds the banner stays up

    static AlertEvent make(std::string message, AlertType type, double duration);

    bool operator==(const AlertEvent& o) const { return id == o.id; }
};

// The symbol name of each kind ("checkmark.circle.fill", "xmark.circle.fill",
// "exclamationmark.triangle.fill", "info.circle.fill").
const char* alertSymbolName(AlertEvent::AlertType type);

// A new random version-4 UUID as 36 characters of lower-case text.
std::string makeUuidV4();

}  // namespace mvapp
