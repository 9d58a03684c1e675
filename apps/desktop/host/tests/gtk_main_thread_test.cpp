/*
 * Sends work to a GtkMainThread and runs a real GLib loop on the test thread to carry it out. One
 * test posts from two threads and checks that each sender's items ran on the loop in order; the
 * other checks that a throwing item does not stop the next and that post refuses work after stop.
 * A loop ends only when a posted item quits it, so lost work shows as a hang.
 */
#include "platform/linux/gtk_main_thread.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace velandro {
namespace {

TEST(GtkMainThread, RunsWorkFromManyThreadsOnTheLoopInPostedOrder) {
  GtkMainThread main_thread;  // the test thread owns the default main context
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  std::vector<std::pair<int, int>> ran;  // touched on the loop only
  std::atomic<int> off_loop{0};
  constexpr int kPerThread = 500;

  auto sender = [&](int thread) {
    for (int i = 0; i < kPerThread; ++i) {
      ASSERT_TRUE(main_thread.post([&, thread, i] {
        if (!main_thread.is_current()) ++off_loop;
        ran.emplace_back(thread, i);
        // The last of the 1,000 items ends the loop, whichever thread sent it.
        if (ran.size() == 2 * kPerThread) g_main_loop_quit(loop);
      }));
    }
  };
  std::thread a(sender, 0), b(sender, 1);
  g_main_loop_run(loop);
  a.join();
  b.join();
  g_main_loop_unref(loop);

  ASSERT_EQ(ran.size(), 2u * kPerThread);
  EXPECT_EQ(off_loop.load(), 0);
  int next[2] = {0, 0};
  // Items of the two senders may interleave, so each sender has its own counter.
  for (const auto& [thread, i] : ran) EXPECT_EQ(i, next[thread]++);
}

TEST(GtkMainThread, RefusesWorkOnceStoppedAndSurvivesThrowingWork) {
  GtkMainThread main_thread;
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  bool after = false;
  ASSERT_TRUE(main_thread.post([] { throw std::runtime_error("lost"); }));
  ASSERT_TRUE(main_thread.post([&] {
    after = true;
    g_main_loop_quit(loop);
  }));
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  EXPECT_TRUE(after);
  std::thread([&] { EXPECT_FALSE(main_thread.is_current()); }).join();
  EXPECT_TRUE(main_thread.is_current());
  main_thread.stop();
  EXPECT_FALSE(main_thread.post([] {}));
}

}  // namespace
}  // namespace velandro
