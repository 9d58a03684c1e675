/*
 * Checks the path from any thread to the page: a port queues numbered messages on the main thread,
 * and they reach the page only while its generation is current. The Page fixture runs a real
 * main-thread loop and records deliveries, so tests send, call settle() and then read the record.
 * Close listeners and the framework commands are tested on top of the same channels, since their
 * subscriptions also belong to one generation.
 */
#include "command/page_channels.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

#include "command/close_listeners.hpp"
#include "command/framework_commands.hpp"
#include "common/queue_main_thread.hpp"

namespace velandro {
namespace {

// One delivery as the page would see it, with the sequence number that PageChannels assigned.
struct Delivered {
  std::uint64_t channel;
  std::uint64_t seq;
  nlohmann::json message;
};

// A main thread running on its own thread, recording every delivery in order.
struct Page {
  QueueMainThread main_thread;
  std::vector<Delivered> delivered;  // touched on the main thread only
  std::shared_ptr<PageChannels> channels = PageChannels::create(
      main_thread, [this](std::uint64_t c, std::uint64_t s, const nlohmann::json& m) {
        delivered.push_back({c, s, m});
      });
  // Declared last so that the loop starts only after the queue, the record and the channels it
  // uses have been built.
  std::thread loop{[this] { main_thread.run(); }};

  // Waits until everything posted so far has run.
  void settle() {
    // Work runs in posting order, so once this marker has run, earlier deliveries are in the
    // record and can be read from the test's thread. Calling it on the main thread would wait
    // forever. If the post is refused, the assert returns before the wait.
    std::promise<void> done;
    auto f = done.get_future();
    ASSERT_TRUE(main_thread.post([&] { done.set_value(); }));
    f.wait();
  }
  ~Page() {
    // Stopping makes run() return so that the join can finish; destroying a thread that is still
    // joinable would end the process. One test has already stopped the loop by now, so a second
    // stop must do no harm.
    main_thread.stop();
    loop.join();
  }
};

// Two senders of 500 messages share one channel, so the record must hold numbers 0 to 999 without
// gaps. How the threads interleave is open; only each thread's own order is checked.
TEST(PageChannels, MessagesFromTwoThreadsArriveInOrderAndNumbered) {
  Page page;
  auto port = page.channels->port();
  constexpr int kPerThread = 500;
  auto sender = [&](int thread) {
    for (int i = 0; i < kPerThread; ++i) {
      ASSERT_TRUE(port->send(7, {{"kind", "value"}, {"thread", thread}, {"i", i}}));
    }
  };
  std::thread a(sender, 0), b(sender, 1);
  a.join();
  b.join();
  page.settle();

  ASSERT_EQ(page.delivered.size(), 2u * kPerThread);
  int next[2] = {0, 0};
  for (std::size_t k = 0; k < page.delivered.size(); ++k) {
    const auto& d = page.delivered[k];
    EXPECT_EQ(d.channel, 7u);
    EXPECT_EQ(d.seq, k);  // consecutive numbers in delivery order
    int thread = d.message["thread"];
    EXPECT_EQ(d.message["i"], next[thread]++);  // each sender's own order kept
  }
}

TEST(PageChannels, ChannelsOfAnEndedPageRefuseAndDeliverNothing) {
  Page page;
  // Hold the loop so the first message is still queued when its page ends.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  ASSERT_TRUE(page.main_thread.post([released] { released.wait(); }));
  auto old_port = page.channels->port();
  // True means the message was queued, not that it will be delivered: this one is dropped when its
  // turn comes.
  EXPECT_TRUE(old_port->send(1, {{"kind", "a"}}));
  // Must come before the release, or the loop could deliver the first message while its page is
  // still current.
  page.channels->begin_generation();  // reload or crash before the queue drained
  release.set_value();
  EXPECT_FALSE(old_port->send(1, {{"kind", "b"}}));
  EventChannel stale(old_port, 1);
  EXPECT_FALSE(stale.send({{"kind", "c"}}));

  auto new_port = page.channels->port();
  EXPECT_TRUE(new_port->send(1, {{"kind", "fresh"}}));
  page.settle();
  ASSERT_EQ(page.delivered.size(), 1u);
  EXPECT_EQ(page.delivered[0].message["kind"], "fresh");
  EXPECT_EQ(page.delivered[0].seq, 0u);  // a new page numbers from 0 again
}

TEST(PageChannels, SendFailsOnceTheMainThreadTakesNoWork) {
  Page page;
  auto port = page.channels->port();
  // The loop is stopped while the page's generation is still current, so the refusal can only come
  // from the queue.
  page.main_thread.stop();
  EXPECT_FALSE(port->send(1, {{"kind", "late"}}));
}

TEST(CloseListeners, OnlyALiveListenerOfTheCurrentPageHoldsTheClose) {
  Page page;
  CloseListeners listeners(page.channels);
  EXPECT_FALSE(listeners.has_live_listener());
  EXPECT_FALSE(listeners.notify());

  // Kept for the whole test, so after begin_generation() below it stands for a page that has
  // ended.
  const auto g = page.channels->generation();
  listeners.listen(g, 3);
  EXPECT_TRUE(listeners.has_live_listener());
  EXPECT_TRUE(listeners.notify());
  page.settle();
  ASSERT_EQ(page.delivered.size(), 1u);
  EXPECT_EQ(page.delivered[0].channel, 3u);
  EXPECT_EQ(page.delivered[0].message, (nlohmann::json{{"kind", "close-requested"}}));

  listeners.unlisten(g, 3);
  EXPECT_FALSE(listeners.has_live_listener());

  listeners.listen(g, 4);
  page.channels->begin_generation();  // the web process died or the page reloaded
  EXPECT_FALSE(listeners.has_live_listener());
  EXPECT_FALSE(listeners.notify());
  listeners.listen(g, 5);  // a late subscription of the ended page does not count
  EXPECT_FALSE(listeners.has_live_listener());
}

// A command is accepted only for the window named exactly "main", and listening only for the
// close-requested event with a proper channel object as its handler.
TEST(FrameworkCommands, GrantsListenUnlistenAndDestroyOnMainOnly) {
  Page page;
  CloseListeners listeners(page.channels);
  int destroyed = 0;
  bool window_exists = true;
  // Returns whether there was a window to destroy; false must turn the destroy command into a
  // refusal instead of a success.
  FrameworkCommands framework(listeners, [&] {
    if (!window_exists) return false;
    ++destroyed;
    return true;
  });
  const auto g = page.channels->generation();
  const std::string listen =
      R"({"cmd":"listen","window":"main","event":"close-requested","handler":{"__channel":2}})";
  const std::string unlisten =
      R"({"cmd":"unlisten","window":"main","event":"close-requested","handler":{"__channel":2}})";

  EXPECT_EQ(framework.handle(listen, g).envelope(),
            (nlohmann::json{{"ok", true}, {"value", nullptr}}));
  EXPECT_TRUE(listeners.has_live_listener());
  EXPECT_EQ(framework.handle(unlisten, g).kind, Answer::Kind::value);
  EXPECT_FALSE(listeners.has_live_listener());

  // Each entry breaks one condition: unknown commands, a wrong, missing or differently cased
  // window, another event, a handler that is missing, not an object or negative, and text that is
  // no command object.
  const char* refused[] = {
      R"({"cmd":"getVersion","window":"main"})",
      R"({"cmd":"close","window":"main"})",
      R"({"cmd":"destroy","window":"other"})",
      R"({"cmd":"destroy"})",
      R"({"cmd":"listen","window":"Main","event":"close-requested","handler":{"__channel":2}})",
      R"({"cmd":"listen","window":"main","event":"focus","handler":{"__channel":2}})",
      R"({"cmd":"listen","window":"main","event":"close-requested","handler":2})",
      R"({"cmd":"listen","window":"main","event":"close-requested","handler":{"__channel":-1}})",
      R"({"cmd":"listen","window":"main","event":"close-requested"})",
      R"([])",
      R"(nonsense)",
      R"({"window":"main"})",
  };
  for (const char* text : refused) {
    Answer a = framework.handle(text, g);
    EXPECT_EQ(a.kind, Answer::Kind::message) << text;
    EXPECT_FALSE(a.message.empty()) << text;
  }
  // Refused commands must leave nothing behind: no subscription and no destroyed window.
  EXPECT_FALSE(listeners.has_live_listener());
  EXPECT_EQ(destroyed, 0);

  EXPECT_EQ(framework.handle(R"({"cmd":"destroy","window":"main"})", g).kind, Answer::Kind::value);
  EXPECT_EQ(destroyed, 1);
  window_exists = false;
  EXPECT_EQ(framework.handle(R"({"cmd":"destroy","window":"main"})", g).kind,
            Answer::Kind::message);
}

}  // namespace
}  // namespace velandro
