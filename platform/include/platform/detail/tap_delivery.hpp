// Delivery of key-tap events through the caller's dispatcher, shared by every KeyTap.
//
// post*() may be called from any thread; handlers run through the dispatcher, and only while the
// delivery is open for the start() that posted them. close() returns once no handler runs any
// more (it may be called from inside a handler).
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/keys.hpp"

namespace platform::detail {

class TapDelivery {
  public:
    TapDelivery() : state_(std::make_shared<State>()) {}

    void open(Dispatcher dispatch, KeyTap::KeyHandler onKey, KeyTap::ClickHandler onClick,
              KeyTap::TextDeliveryHandler onTextDelivery = nullptr) {
        std::lock_guard delivering(state_->delivering);
        std::lock_guard lock(state_->mutex);
        ++state_->generation;
        state_->dispatch = std::move(dispatch);
        state_->onKey = std::move(onKey);
        state_->onClick = std::move(onClick);
        state_->onTextDelivery = std::move(onTextDelivery);
        state_->open = true;
    }

    void close() {
        std::lock_guard delivering(state_->delivering);
        std::lock_guard lock(state_->mutex);
        state_->open = false;
        ++state_->generation;
        state_->dispatch = nullptr;
        state_->onKey = nullptr;
        state_->onClick = nullptr;
        state_->onTextDelivery = nullptr;
    }

    bool isOpen() const {
        std::lock_guard lock(state_->mutex);
        return state_->open;
    }

    void postKey(TappedKey key) {
        if (key.characters.empty()) return;
        post([key = std::move(key)](State& s) {
            if (s.onKey) s.onKey(key);
        });
    }

    void postClick() {
        post([](State& s) {
            if (s.onClick) s.onClick();
        });
    }

    void postTextDelivery() {
        post([](State& s) {
            if (s.onTextDelivery) s.onTextDelivery();
        });
    }

  private:
    struct State {
        std::mutex mutex;                 // guards the fields below
        std::recursive_mutex delivering;  // held while a handler runs
        bool open = false;
        uint64_t generation = 0;  // tasks of an earlier start() are dropped
        Dispatcher dispatch;
        KeyTap::KeyHandler onKey;
        KeyTap::ClickHandler onClick;
        KeyTap::TextDeliveryHandler onTextDelivery;
    };

    template <typename Deliver>
    void post(Deliver deliver) {
        Dispatcher dispatch;
        uint64_t generation = 0;
        {
            std::lock_guard lock(state_->mutex);
            if (!state_->open || !state_->dispatch) return;
            dispatch = state_->dispatch;
            generation = state_->generation;
        }
        std::weak_ptr<State> weak = state_;
        dispatch([weak, generation, deliver = std::move(deliver)]() {
            auto s = weak.lock();
            if (!s) return;
            std::lock_guard delivering(s->delivering);
            {
                std::lock_guard lock(s->mutex);
                if (!s->open || s->generation != generation) return;
            }
            deliver(*s);
        });
    }

    std::shared_ptr<State> state_;
};

}  // namespace platform::detail
