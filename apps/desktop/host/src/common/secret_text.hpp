#pragma once

#include <openssl/crypto.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace velandro {

// Bytes that must not outlive their use: real tokens, decrypted records, key material. The
// buffer is its own (no small-string buffer to miss); it is overwritten with zeros whenever it
// is released or grown, and on destruction.
class SecretText {
 public:
  SecretText() = default;
  explicit SecretText(std::string_view text) { append(text); }
  SecretText(const SecretText& other) { append(other.view()); }
  SecretText(SecretText&& other) noexcept
      : data_(std::move(other.data_)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  SecretText& operator=(const SecretText& other) {
    if (this != &other) {
      wipe();
      append(other.view());
    }
    return *this;
  }
  SecretText& operator=(SecretText&& other) noexcept {
    if (this != &other) {
      release();
      data_ = std::move(other.data_);
      size_ = std::exchange(other.size_, 0);
      capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
  }
  ~SecretText() { release(); }

  std::string_view view() const noexcept { return {data_.get(), size_}; }
  std::span<const std::uint8_t> bytes() const noexcept {
    return {reinterpret_cast<const std::uint8_t*>(data_.get()), size_};
  }
  const char* data() const noexcept { return data_.get(); }
  char* data() noexcept { return data_.get(); }
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }

  void reserve(std::size_t capacity) {
    if (capacity <= capacity_) return;
    auto grown = std::make_unique<char[]>(capacity);
    if (size_ > 0) std::copy(data_.get(), data_.get() + size_, grown.get());
    release_buffer();
    data_ = std::move(grown);
    capacity_ = capacity;
  }
  void append(std::string_view text) {
    if (size_ + text.size() > capacity_) reserve(std::max(capacity_ * 2, size_ + text.size()));
    if (!text.empty()) std::copy(text.begin(), text.end(), data_.get() + size_);
    size_ += text.size();
  }
  void push_back(char c) { append(std::string_view(&c, 1)); }
  // Sets the size after writing into a reserved buffer directly.
  void resize_within_capacity(std::size_t size) noexcept {
    size_ = size < capacity_ ? size : capacity_;
  }

  // Zeros the contents and keeps the buffer.
  void wipe() noexcept {
    if (data_) OPENSSL_cleanse(data_.get(), capacity_);
    size_ = 0;
  }

  bool operator==(const SecretText& other) const noexcept { return view() == other.view(); }

 private:
  void release_buffer() noexcept {
    if (data_) OPENSSL_cleanse(data_.get(), capacity_);
    data_.reset();
  }
  void release() noexcept {
    release_buffer();
    size_ = 0;
    capacity_ = 0;
  }

  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// Zeros a std::string's whole buffer (its small-string space included) and empties it. For
// copies that a library hands back as std::string.
inline void cleanse_string(std::string& text) noexcept {
  if (text.capacity() > 0) OPENSSL_cleanse(text.data(), text.capacity());
  text.clear();
}

}  // namespace velandro
