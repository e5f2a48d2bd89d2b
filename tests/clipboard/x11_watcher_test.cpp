// The watcher end to end on X11: xclip copies in a private Xvfb + openbox session, a Qt window
// with an icon in front, the history in a real SQLite file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "clipboard/base64.hpp"
#include "clipboard/clipboard_api.hpp"
#include "clipboard/own_write_flag.hpp"
#include "clipboard/png_codec.hpp"
#include "clipboard/watcher.hpp"
#include "clipboard_test_support.hpp"
#include "platform/x11.hpp"
#include "x_session.hpp"

namespace mv::clipboard {
namespace {

using namespace mv::clipboard::test;
using ::testing::ElementsAre;

struct Calls {
    std::atomic<int> count{0};
    static void callback(void* context) { static_cast<Calls*>(context)->count++; }
};

class X11Watcher : public ::testing::Test {
  protected:
    void SetUp() override {
        OwnWriteFlag::instance().active(std::chrono::steady_clock::now() + 1h);
        session.emplace();
        ASSERT_TRUE(session->ok()) << session->error();
        auto made = platform::x11::makePlatform();
        ASSERT_TRUE(made.has_value());
        x11 = *made;
        path = (session->scratch() / "templates.db").string();
        Output quiet;
        handle.reset(create_clipboard_state(path.c_str()));
        ASSERT_NE(handle, nullptr);
        raw.emplace(path);
    }
    void TearDown() override {
        if (watcher.joinable()) {
            watcher.request_stop();
            watcher.join();
        }
        hooked.reset();
        x11 = {};
        raw.reset();
        handle.reset();
        session.reset();
    }
    // Starts the watcher and waits until it has taken the count at start and polled once.
    void start_watcher() {
        hooked = std::make_shared<HookedPasteboard>(x11.pasteboard);
        watcher = std::jthread([this](std::stop_token stop) {
            run_clipboard_watcher(WatcherContext{handle.get(), "user-x", &Calls::callback, &calls},
                                  *hooked, *x11.workspace, stop);
        });
        ASSERT_TRUE(eventually([&] { return hooked->polls() >= 2; }));
    }
    std::vector<std::string> texts() {
        return raw->column("SELECT text FROM clipboard_history ORDER BY created_at, rowid");
    }
    nlohmann::json newest() {
        const auto page = take(clipboard_load_page(handle.get(), 1, 0));
        EXPECT_TRUE(page.has_value());
        return nlohmann::json::parse(page.value_or("[]")).at(0);
    }

    std::optional<mvtest::XSession> session;
    platform::Platform x11;
    std::string path;
    Handle handle;
    std::optional<RawDb> raw;
    Calls calls;
    std::shared_ptr<HookedPasteboard> hooked;
    std::jthread watcher;
};

TEST_F(X11Watcher, RecordsXclipCopiesWithTheActiveQtWindowsNameAndIcon) {
    ASSERT_TRUE(session->copy("there at start"));
    mvtest::QtTarget target(*session, "Clipster");
    ASSERT_TRUE(target.ok()) << session->log("qt_target");
    start_watcher();

    ASSERT_TRUE(session->copy("copied in the session"));
    ASSERT_TRUE(eventually([&] { return calls.count == 1; }));
    const nlohmann::json record = newest();
    EXPECT_EQ(record["text"], "copied in the session");
    EXPECT_EQ(record["app_name"], "Clipster");
    EXPECT_EQ(record["user_id"], "user-x");

    // The window's icon, a red square on a transparent ground, fills the stored 64 x 64 icon.
    const auto icon_bytes = raw->column("SELECT hex(app_icon) FROM clipboard_history");
    ASSERT_EQ(icon_bytes.size(), 1u);
    std::string png;
    for (size_t i = 0; i + 1 < icon_bytes[0].size(); i += 2) {
        png.push_back(static_cast<char>(std::stoi(icon_bytes[0].substr(i, 2), nullptr, 16)));
    }
    EXPECT_EQ(record["app_icon"], base64_encode(png));
    const std::optional<RgbaImage> icon = decode_png(png);
    ASSERT_TRUE(icon.has_value());
    ASSERT_EQ(icon->width, 64);
    ASSERT_EQ(icon->height, 64);
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {63, 63}, {32, 32}}) {
        const uint8_t* p = icon->at(x, y);
        EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{255, 0, 0, 255}))
            << x << "," << y;
    }

    // Two copies before one poll reads the count: one record, with the later text.
    hooked->at_next_poll([&] {
        const int64_t before = x11.pasteboard->changeCount();
        session->copy("first of two");
        session->copy("second of two");
        eventually([&] { return x11.pasteboard->changeCount() >= before + 2; });
    });
    ASSERT_TRUE(eventually([&] { return calls.count == 2; }));
    EXPECT_THAT(texts(), ElementsAre("copied in the session", "second of two"));
}

TEST_F(X11Watcher, SkipsItsOwnWriteBackButRecordsAnotherCopyInsideThreeSeconds) {
    start_watcher();
    ASSERT_TRUE(session->copy("from an application"));
    ASSERT_TRUE(eventually([&] { return calls.count == 1; }));
    const std::string id = newest()["id"];

    const int reads = hooked->text_reads();
    ASSERT_TRUE(set_content(handle.get(), id.c_str(), x11.pasteboard.get()));
    EXPECT_EQ(session->paste(), "from an application");  // another program can paste it
    ASSERT_TRUE(eventually([&] { return hooked->text_reads() > reads; }));

    ASSERT_TRUE(session->copy("copied elsewhere meanwhile"));
    ASSERT_TRUE(eventually([&] { return calls.count == 2; }));
    EXPECT_TRUE(OwnWriteFlag::instance().active()) << "the copy came inside the three seconds";
    EXPECT_THAT(texts(), ElementsAre("from an application", "copied elsewhere meanwhile"));
}

TEST_F(X11Watcher, GoesOnAfterAnOwnerThatNeverAnswers) {
    start_watcher();
    const int reads = hooked->text_reads();
    mvtest::Process owner = session->start({mvtest::hungOwnerPath()});
    ASSERT_TRUE(eventually([&] { return session->log("hung_owner") == "owner\n"; }));
    ASSERT_TRUE(eventually([&] { return hooked->text_reads() > reads; }));

    ASSERT_TRUE(session->copy("after the hung owner"));
    ASSERT_TRUE(eventually([&] { return calls.count == 1; }));
    EXPECT_THAT(texts(), ElementsAre("after the hung owner"));
}

}  // namespace
}  // namespace mv::clipboard
