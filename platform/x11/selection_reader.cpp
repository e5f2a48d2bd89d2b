#include "selection_reader.hpp"

#include <X11/Xatom.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "base/utf8.hpp"
#include "text.hpp"

namespace platform::x11 {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kReadTimeout = std::chrono::milliseconds(1000);  // each wait: a hung owner
constexpr auto kReadDeadline = std::chrono::seconds(2);         // one whole read: a slow INCR owner
constexpr auto kContentBudget = std::chrono::seconds(5);        // all formats of one content()
constexpr size_t kMaxTextBytes = 64u << 20;
constexpr size_t kMaxFormatBytes = 32u << 20;
constexpr size_t kMaxContentBytes = 64u << 20;

// The atoms of a TARGETS answer (format-32 items as Xlib's longs).
std::vector<Atom> atomList(const std::string& data) {
    std::vector<Atom> atoms;
    for (size_t i = 0; i + sizeof(long) <= data.size(); i += sizeof(long)) {
        long value = 0;
        std::memcpy(&value, data.data() + i, sizeof(long));
        atoms.push_back(static_cast<Atom>(value));
    }
    return atoms;
}

// Format 8 as bytes; format 32 (atom lists) as the raw longs when asked for.
bool appendData(const Property& p, bool wantAtoms, std::string& out) {
    if (p.format == 8) {
        out += p.bytes;
        return true;
    }
    if (p.format == 32 && wantAtoms) {
        out.append(reinterpret_cast<const char*>(p.longs.data()), p.longs.size() * sizeof(long));
        return true;
    }
    return p.longs.empty() && p.bytes.empty();  // an empty value of any format
}

enum class ReadStatus { Ok, Refused, TimedOut, TooLarge };

}  // namespace

struct SelectionReader::ReadResult {
    ReadStatus status = ReadStatus::Refused;
    Atom type = None;
    std::string data;
    size_t size = 0;  // with TooLarge: the length in bytes, as far as the owner told it
};

enum class SelectionReader::Mark { Unmarked, Secret, NoAnswer };

SelectionReader::SelectionReader(const std::string& selection, DisplayPtr display)
    : display_(std::move(display)), atoms_(display_.get(), selection.c_str()) {
    window_ = makeHiddenWindow(display_.get());
    for (int i = 0; i < kProperties; ++i)
        properties_[i] =
            internAtom(display_.get(), ("_MV_" + selection + "_" + std::to_string(i)).c_str());
    XSync(display_.get(), False);
}

ChangeText SelectionReader::textAt(Time time, const TextLimits& limits) {
    ChangeText result;
    if (!prepareRead()) return result;
    const auto end = Clock::now() + kReadDeadline;
    const Mark mark = secretMark(time, end, limits.stop);
    if (mark == Mark::NoAnswer) return result;
    if (mark == Mark::Secret) {
        result.outcome = ChangeText::Outcome::Secret;
        return result;
    }
    ReadResult text = readText(time, std::min(limits.maxBytes, kMaxTextBytes), end, limits.stop);
    if (text.status == ReadStatus::TooLarge) {
        result.outcome = ChangeText::Outcome::TooLarge;
        result.bytes = text.size;
    } else if (text.status == ReadStatus::Ok) {
        result.outcome = ChangeText::Outcome::Text;
        result.text = std::move(text.data);
    }
    return result;
}

std::optional<std::string> SelectionReader::text() {
    if (!prepareRead()) return std::nullopt;
    ReadResult text = readText(CurrentTime, kMaxTextBytes, Clock::now() + kReadDeadline, {});
    if (text.status != ReadStatus::Ok) return std::nullopt;
    return std::move(text.data);
}

ClipboardContent SelectionReader::content() {
    if (!prepareRead()) return {};
    Display* d = display_.get();
    const auto budgetEnd = Clock::now() + kContentBudget;
    auto targets = readTarget(atoms_.targets, CurrentTime, 1 << 20, Clock::now() + kReadDeadline,
                              {}, /*wantAtoms=*/true);
    if (targets.status != ReadStatus::Ok) return {};
    const std::vector<Atom> atoms = atomList(targets.data);
    const SelectionAtoms& a = atoms_;
    const std::vector<Atom> skipped = {a.targets,        a.timestamp, a.multiple, a.saveTargets,
                                       a.deleteAtom,     a.incr,      a.text,     a.insertSelection,
                                       a.insertProperty, None};
    ClipboardContent content;
    size_t total = 0;
    for (Atom target : atoms) {
        if (isBroken(d)) break;
        if (std::find(skipped.begin(), skipped.end(), target) != skipped.end()) continue;
        const std::string name = atomName(d, target);
        if (name.empty()) continue;
        if (std::any_of(content.begin(), content.end(),
                        [&](const ClipboardFormat& f) { return f.mimeType == name; }))
            continue;
        const auto end = std::min(budgetEnd, Clock::now() + kReadDeadline);
        if (Clock::now() >= end) break;
        auto result = readTarget(target, CurrentTime,
                                 std::min(kMaxFormatBytes, kMaxContentBytes - total), end, {});
        if (result.status == ReadStatus::TimedOut) break;  // the owner stopped answering
        if (result.status != ReadStatus::Ok) continue;
        total += result.data.size();
        content.push_back({name, std::move(result.data)});
    }
    return content;
}

// Whether the owner marks what it offers as a secret: the password managers' hint among its
// formats, with the value "secret". NoAnswer when the owner does not answer at all.
SelectionReader::Mark SelectionReader::secretMark(Time time, Clock::time_point end,
                                                  const std::stop_token& stop) {
    const SelectionAtoms& a = atoms_;
    auto targets = readTarget(a.targets, time, 1 << 20, end, stop, /*wantAtoms=*/true);
    if (targets.status == ReadStatus::TimedOut) return Mark::NoAnswer;
    if (targets.status != ReadStatus::Ok) return Mark::Unmarked;  // it lists no formats
    const std::vector<Atom> atoms = atomList(targets.data);
    if (std::find(atoms.begin(), atoms.end(), a.passwordHint) == atoms.end()) return Mark::Unmarked;
    auto hint = readTarget(a.passwordHint, time, 64, end, stop);
    if (hint.status == ReadStatus::TimedOut) return Mark::NoAnswer;
    return hint.status == ReadStatus::Ok && hint.data == kPasswordManagerSecret ? Mark::Secret
                                                                                : Mark::Unmarked;
}

// The text (UTF-8) as the owner offers it, asked for at `time`: Ok with the text, TooLarge
// past `maxBytes`, or why there is none.
SelectionReader::ReadResult SelectionReader::readText(Time time, size_t maxBytes,
                                                      Clock::time_point end,
                                                      const std::stop_token& stop) {
    const SelectionAtoms& a = atoms_;
    // Some owners answer every target with their one format: only a text type is text.
    const auto isUtf8 = [&](Atom type) {
        return type == a.utf8String || type == a.textPlainUtf8 || type == a.textPlain ||
               type == a.text;
    };
    for (Atom utf8 : {a.utf8String, a.textPlainUtf8}) {
        auto result = readTarget(utf8, time, maxBytes, end, stop);
        if (result.status == ReadStatus::Ok && isUtf8(result.type)) {
            result.data = mv::utf8::repaired(result.data);
            return result;
        }
        if (result.status == ReadStatus::TimedOut || result.status == ReadStatus::TooLarge)
            return result;
    }
    auto result = readTarget(XA_STRING, time, maxBytes, end, stop);
    if (result.status != ReadStatus::Ok) return result;
    if (result.type != XA_STRING) {
        result.status = ReadStatus::Refused;
        return result;
    }
    result.data = latin1ToUtf8(result.data);
    if (result.data.size() > maxBytes) {  // longer as UTF-8
        result.status = ReadStatus::TooLarge;
        result.size = result.data.size();
        result.data.clear();
    }
    return result;
}

// Drops events left over from earlier reads. False when there is nothing to read.
bool SelectionReader::prepareRead() {
    Display* d = display_.get();
    if (isBroken(d)) return false;
    XSync(d, False);
    while (!isBroken(d) && XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
    }
    return !isBroken(d) && XGetSelectionOwner(d, atoms_.selection) != None;
}

// Asks the owner for one target (at `time`) and reads the answer, following INCR. Each wait
// (for the answer, for each piece) lasts at most kReadTimeout, the whole read at most until
// `end`, and a stop request ends it at once: TimedOut. Past `maxBytes` the answer is not read
// on: TooLarge, with its length as far as the owner told it.
SelectionReader::ReadResult SelectionReader::readTarget(Atom target, Time time, size_t maxBytes,
                                                        Clock::time_point end,
                                                        const std::stop_token& stop,
                                                        bool wantAtoms) {
    Display* d = display_.get();
    ReadResult result;
    if (isBroken(d)) {
        result.status = ReadStatus::TimedOut;  // nobody will answer
        return result;
    }
    const auto nextWait = [&] { return std::min(end, Clock::now() + kReadTimeout); };
    // A fresh property per request, so that a late answer to an earlier one is not taken.
    const Atom property = properties_[nextProperty_++ % kProperties];
    XDeleteProperty(d, window_, property);
    XConvertSelection(d, atoms_.selection, target, property, window_, time);
    XFlush(d);
    XEvent event;
    const bool answered = waitForEvent(
        d, &event,
        [&](const XEvent& e) {
            return e.type == SelectionNotify && e.xselection.requestor == window_ &&
                   e.xselection.target == target &&
                   (e.xselection.property == property || e.xselection.property == None);
        },
        nextWait(), stop);
    if (!answered) {
        result.status = ReadStatus::TimedOut;
        return result;
    }
    if (event.xselection.property == None) return result;  // refused
    auto first = readProperty(d, window_, property, AnyPropertyType, std::max<size_t>(maxBytes, 64),
                              /*deleteAfter=*/true);
    if (!first) {
        result = tooLarge(property, 0, maxBytes);
        if (!isBroken(d))
            XDeleteProperty(d, window_, property);  // unread: the owner is done with it
        return result;
    }
    if (first->type != atoms_.incr) {
        result.type = first->type;
        if (!appendData(*first, wantAtoms, result.data)) return result;
        result.status = ReadStatus::Ok;
        return result;
    }
    // INCR: its value is the owner's lower bound of the length.
    const size_t stated =
        first->longs.empty() ? 0 : static_cast<size_t>(first->longs[0] & 0xFFFFFFFF);
    if (stated > maxBytes) {
        result.status = ReadStatus::TooLarge;
        result.size = stated;
        return result;
    }
    // Deleting the property (done above) asks for the first piece; each piece is read and
    // deleted in turn, until an empty one.
    for (;;) {
        const bool arrived = waitForEvent(
            d, &event,
            [&](const XEvent& e) {
                return e.type == PropertyNotify && e.xproperty.window == window_ &&
                       e.xproperty.atom == property && e.xproperty.state == PropertyNewValue;
            },
            nextWait(), stop);
        if (!arrived) {
            result.status = ReadStatus::TimedOut;
            return result;
        }
        const size_t room = maxBytes - result.data.size();
        auto piece = readProperty(d, window_, property, AnyPropertyType,
                                  std::min(kMaxFormatBytes, room), /*deleteAfter=*/true);
        if (!piece) {
            // Left unread, not deleted: that would ask the owner for the next piece.
            ReadResult large = tooLarge(property, result.data.size(), room);
            if (large.status == ReadStatus::TooLarge) {
                large.size = std::max(large.size, stated);
                return large;
            }
            continue;  // not a piece
        }
        if (piece->type == atoms_.incr) continue;  // not a piece
        std::string bytes;
        if (!appendData(*piece, wantAtoms, bytes)) return result;
        if (bytes.empty()) break;
        if (bytes.size() > room) {
            result.status = ReadStatus::TooLarge;
            result.size = std::max(stated, result.data.size() + bytes.size());
            result.data.clear();
            return result;
        }
        result.type = piece->type;
        result.data += bytes;
    }
    result.status = ReadStatus::Ok;
    return result;
}

// After a property could not be read within `room` bytes: TooLarge (with `before` plus the
// property's length) when it is longer, otherwise Refused.
SelectionReader::ReadResult SelectionReader::tooLarge(Atom property, size_t before, size_t room) {
    ReadResult result;
    const std::optional<size_t> length = propertyLength(display_.get(), window_, property);
    if (length && *length > room) {
        result.status = ReadStatus::TooLarge;
        result.size = before + *length;
    }
    return result;
}

}  // namespace platform::x11
