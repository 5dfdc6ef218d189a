#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "framework/ipc.hpp"

namespace {

class Counting final : public fw::Responder {
public:
    std::atomic<int> calls{0};
    base::Result<fw::Json> first;

protected:
    void finish(base::Result<fw::Json> answer) override {
        if (calls++ == 0) first = std::move(answer);
    }
};

TEST(Responder, AnswersOnceFromManyThreads) {
    auto responder = std::make_shared<Counting>();
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([responder, i] {
            if (i % 2)
                responder->respond(fw::Json(i));
            else
                responder->respond(base::fail("error " + std::to_string(i)));
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(responder->calls, 1);
}

TEST(Responder, SecondAnswerIsIgnored) {
    auto responder = std::make_shared<Counting>();
    fw::InvokeRequest request{.command = "c",
                              .payload = fw::Json::object(),
                              .webview_label = {},
                              .window_label = {},
                              .origin = {},
                              .app = fw::App(nullptr),
                              .responder = responder};
    request.respond(fw::Json("first"));
    request.respond(base::fail("second"));
    EXPECT_EQ(responder->calls, 1);
    ASSERT_TRUE(responder->first);
    EXPECT_EQ(*responder->first, "first");
}

}  // namespace
