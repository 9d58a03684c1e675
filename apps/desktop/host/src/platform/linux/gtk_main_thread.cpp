/*
 * Hands work from other threads to the GLib loop through a mutex-guarded queue and at most one
 * idle source. post schedules drain when none is pending; drain runs batches until the queue is
 * empty.
 */
#include "platform/linux/gtk_main_thread.hpp"

#include <glib.h>

#include <utility>

namespace velandro {

GtkMainThread::GtkMainThread() : owner_(std::this_thread::get_id()) {}

GtkMainThread::~GtkMainThread() { stop(); }

bool GtkMainThread::post(std::function<void()> work) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (stopped_) return false;
  queue_.push_back(std::move(work));
  if (!scheduled_) {
    scheduled_ = true;
    g_idle_add_full(G_PRIORITY_DEFAULT, &GtkMainThread::drain, this, nullptr);
  }
  return true;
}

bool GtkMainThread::is_current() const { return std::this_thread::get_id() == owner_; }

int GtkMainThread::drain(void* data) {
  auto* self = static_cast<GtkMainThread*>(data);
  for (;;) {
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard<std::mutex> hold(self->mutex_);
      if (self->queue_.empty() || self->stopped_) {
        self->scheduled_ = false;
        return G_SOURCE_REMOVE;
      }
      // Takes the whole queue so that work runs unlocked and may itself call post; such additions
      // are picked up in the next round.
      batch.swap(self->queue_);
    }
    for (auto& work : batch) {
      try {
        work();
      } catch (...) {
        // Work that throws has lost its own outcome; the loop keeps serving the rest.
      }
    }
  }
}

void GtkMainThread::stop() {
  // Declared outside the locked block so that dropped work is destroyed after the mutex is
  // released: its destructors may call post, which locks again.
  std::deque<std::function<void()>> dropped;
  bool scheduled = false;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    stopped_ = true;
    dropped.swap(queue_);
    scheduled = std::exchange(scheduled_, false);
  }
  if (scheduled) g_idle_remove_by_data(this);
}

}  // namespace velandro
