/*
 * Numbers channel messages and passes them to the page through the main thread's queue. The
 * generation is checked when a message is sent and again when the queued work runs, because the
 * page may end in between. mutex_ guards the generation and the sequence numbers.
 */
#include "command/page_channels.hpp"

namespace velandro {
namespace {

class GenerationPort final : public ChannelPort {
 public:
  GenerationPort(std::weak_ptr<PageChannels> channels, std::uint64_t generation)
      : channels_(std::move(channels)), generation_(generation) {}

  bool send(std::uint64_t channel, const nlohmann::json& message) override {
    // A port held by a long-running stream does not keep the channels alive; once they are gone,
    // send answers false.
    auto channels = channels_.lock();
    return channels && channels->send(generation_, channel, message);
  }

 private:
  std::weak_ptr<PageChannels> channels_;
  std::uint64_t generation_;
};

}  // namespace

std::shared_ptr<PageChannels> PageChannels::create(MainThread& main_thread, Deliver deliver) {
  return std::shared_ptr<PageChannels>(new PageChannels(main_thread, std::move(deliver)));
}

PageChannels::PageChannels(MainThread& main_thread, Deliver deliver)
    : main_thread_(main_thread), deliver_(std::move(deliver)) {}

std::uint64_t PageChannels::generation() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return generation_;
}

void PageChannels::begin_generation() {
  std::lock_guard<std::mutex> hold(mutex_);
  ++generation_;
  next_seq_.clear();
}

std::shared_ptr<ChannelPort> PageChannels::port() {
  // The generation is fixed here, so a port kept from an ended page cannot reach the next one.
  return std::make_shared<GenerationPort>(weak_from_this(), generation());
}

bool PageChannels::send(std::uint64_t generation, std::uint64_t channel,
                        const nlohmann::json& message) {
  // The queued work locks this mutex again through generation(), so post must not run it in place.
  std::lock_guard<std::mutex> hold(mutex_);
  if (generation != generation_) return false;
  std::uint64_t seq = next_seq_[channel];
  // Posting under the lock keeps the queue in the order the sequence numbers were given.
  bool posted = main_thread_.post([self = weak_from_this(), generation, channel, seq, message] {
    auto channels = self.lock();
    if (!channels || channels->generation() != generation) return;
    channels->deliver_(channel, seq, message);
  });
  // A refused post uses up no number: if 3 was not queued, the next message is 3 again.
  if (posted) next_seq_[channel] = seq + 1;
  return posted;
}

}  // namespace velandro
