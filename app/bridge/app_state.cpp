/*
 * Wraps the core's C interface for one snippet-store handle. Each reader takes a core string,
 * copies it as repaired UTF-8 and releases it, then decodes it into the bridge's records; a null
 * answer or a decoding error becomes nullopt with a printed line. Writers send the pretty-printed
 * record from templateJSON and print the core's boolean result. Lines that show a record give body
 * and documentation only as lengths. The handle is released in the destructor, and copying is
 * deleted so only one object holds it.
 */
#include "bridge/app_state.hpp"

#include <QString>
#include <QUuid>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "base/diag.hpp"
#include "base/escape.hpp"
#include "morvantellix_core.h"

namespace mvapp {
namespace {

// An application text from the core's bytes; invalid UTF-8 becomes replacement characters.
std::string repaired(const char* bytes) {
    return QString::fromUtf8(bytes).toStdString();
}

std::string newIdentifier() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
}

const char* boolText(bool b) {
    return b ? "true" : "false";
}

// Snippets can hold passwords and keys: a body or a documentation appears in a line only as its
// length, as copied texts do.
std::string sentForLine(const TemplateEdit& t) {
    // The copy is the one changed, so the caller's record keeps its texts and only the logged form
    // carries length tags.
    TemplateEdit shown = t;
    shown.templateText = mv::length_tag(t.templateText);
    shown.templateDocument = mv::length_tag(t.templateDocument);
    return AppState::templateJSON(shown, t.id);
}

// A record the core answered, for a line: the same JSON with its body and documentation as
// lengths. A text that is not a record (the core's failure text) is shown as it is.
std::string answerForLine(const std::string& json) {
    // Without exceptions, invalid text parses to a discarded value, which is not an object, so the
    // core's failure text is returned unchanged.
    auto record = nlohmann::ordered_json::parse(json, nullptr, /*allow_exceptions=*/false);
    if (!record.is_object()) return json;
    for (const char* key : {"body", "doc"}) {
        auto field = record.find(key);
        if (field != record.end() && field->is_string()) {
            *field = mv::length_tag(field->get_ref<const std::string&>());
        }
    }
    return record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

std::shared_ptr<AppState> AppState::tryCreate(const std::string& dbPath) {
    // A null handle means the store could not be opened; the constructor is private, hence new
    // instead of make_shared.
    CoreHandle* handle = create_app_state(dbPath.c_str());
    if (handle == nullptr) return nullptr;
    return std::shared_ptr<AppState>(new AppState(handle));
}

std::shared_ptr<AppState> AppState::create(const std::string& dbPath) {
    auto state = tryCreate(dbPath);
    if (!state) {
        mv::print_error_line("❌ The snippet store cannot be opened: " + dbPath);
        // The process ends here, so a caller of create never receives a null pointer.
        std::exit(EXIT_FAILURE);
    }
    return state;
}

AppState::~AppState() {
    free_core_handle(ptr_);
}

std::optional<std::string> AppState::read(char* answer) {
    if (answer == nullptr) {
        mv::print_line("❌ The core returned nothing");
        return std::nullopt;
    }
    std::string text = repaired(answer);
    // The text is copied before the core's string is released, so the returned value never refers
    // into released memory.
    free_core_string(answer);
    return text;
}

std::optional<std::vector<TemplateEdit>> AppState::getAllTemplates() {
    auto text = read(get_templates_list_db(ptr_));
    if (!text) return std::nullopt;
    try {
        // Decoding goes through the streaming reader in records.cpp. A DecodingError becomes
        // nullopt with one printed line, so callers get the same answer as for a null reply.
        return templateEditListFromJson(*text);
    } catch (const DecodingError& e) {
        mv::print_line(std::string("Error parse JSON: ") + e.what());
        return std::nullopt;
    }
}

bool AppState::saveTemplate(const TemplateEdit& t) {
    // A save always sends a freshly generated identifier in place of t.id, while update and delete
    // send t.id itself.
    const std::string json = templateJSON(t, newIdentifier());
    const bool ok = save_template_db(ptr_, json.c_str());
    mv::print_line(std::string("Save result:") + boolText(ok));
    return ok;
}

bool AppState::updateTemplate(const TemplateEdit& t) {
    const std::string json = templateJSON(t, t.id);
    mv::print_line("Template for UPDATE:" + sentForLine(t));
    const bool ok = update_template_db(ptr_, json.c_str());
    mv::print_line(std::string("UPDATE result:") + boolText(ok));
    return ok;
}

bool AppState::deleteTemplate(const TemplateEdit& t) {
    const std::string json = templateJSON(t, t.id);
    mv::print_line("Template for DELETE:" + sentForLine(t));
    const bool ok = delete_template_db(ptr_, json.c_str());
    mv::print_line(std::string("Delete result:") + boolText(ok));
    return ok;
}

bool AppState::deleteGroup(const std::string& groupName) {
    return delete_group_templates_db(ptr_, groupName.c_str());
}

std::vector<std::string> AppState::getPlaceholders() {
    char* answer = get_placeholders_db(ptr_);
    // Unlike the other readers, this one throws: -1 for a null answer, -4 for text that is not
    // JSON, -3 for anything but an array of strings.
    if (answer == nullptr) throw CoreBridgeError(-1, "The core returned nothing");
    const std::string text = repaired(answer);
    free_core_string(answer);
    nlohmann::json parsed;
    try {
        parsed = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        throw CoreBridgeError(-4, std::string("Error parse JSON: ") + e.what());
    }
    if (!parsed.is_array()) throw CoreBridgeError(-3, "JSON not a string array");
    std::vector<std::string> out;
    for (const auto& item : parsed) {
        // One non-string item rejects the whole list, so an answer like ["a", 1] throws -3 rather
        // than giving ["a"].
        if (!item.is_string()) throw CoreBridgeError(-3, "JSON not a string array");
        out.push_back(item.get<std::string>());
    }
    return out;
}

std::optional<TemplateEditFull> AppState::getTemplateById(const std::string& id) {
    auto text = read(get_template_by_id_db(ptr_, id.c_str()));
    if (!text) return std::nullopt;
    mv::print_line("📄 Template by id: " + answerForLine(*text));
    try {
        return templateEditFullFromJson(*text);
    } catch (const DecodingError& e) {
        mv::print_line(std::string("Fail JSON decode getTemplateById: ") + e.what());
        return std::nullopt;
    }
}

std::optional<std::vector<Template>> AppState::getTemplatesDb(const std::string& placeholder,
                                                              bool sortByLastUsed) {
    auto text = read(get_templates_db(ptr_, placeholder.c_str(), sortByLastUsed));
    if (!text) return std::nullopt;
    try {
        return templateListFromJson(*text);
    } catch (const DecodingError& e) {
        mv::print_line(std::string("Error parse JSON getTemplatesDb: ") + e.what());
        return std::nullopt;
    }
}

void AppState::printDocumentation() {
    char* answer = get_documentation_db(ptr_, "c18db11c-8c87-4ac6-960f-a6c5d7ba2324");
    // A null answer is dropped silently here, whereas read() prints a line for it.
    if (answer == nullptr) return;
    const std::string text = repaired(answer);
    free_core_string(answer);
    mv::print_line("📚 Documentation: " + mv::length_tag(text));
}

void AppState::updateShownTs(const std::string& id) {
    // A clock set through setClock replaces the system clock. The time is sent in whole seconds
    // since the epoch, so 1.9 s after the epoch becomes 1 because duration_cast truncates.
    const auto now = clock_ ? clock_() : std::chrono::system_clock::now();
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    update_shown_ts_db(ptr_, id.c_str(), static_cast<int64_t>(seconds));
}

std::string AppState::templateJSON(const TemplateEdit& t, const std::string& id) {
    // The core stamps both times itself; prefix and metadata go empty.
    TemplateEditFull full{t, /*prefix=*/"", /*metadata=*/""};
    full.id = id;
    // The record's own times are overwritten, so even a record that carries times sends 0 for
    // both.
    full.createdAt = 0;
    full.shownTs = 0;
    return toJson(full, 2);
}

}  // namespace mvapp
