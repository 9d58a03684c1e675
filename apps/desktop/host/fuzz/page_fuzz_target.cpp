// The page boundary under libFuzzer: every input is one page message, the text the web view
// hands the host, delivered to the real dispatcher with the product's command table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "fuzz/dictionary_words.hpp"
#include "fuzz/fuzz_host.hpp"
#include "fuzz/json_mutator.hpp"

namespace {

velandro::fuzz::FuzzHost* host = nullptr;
std::vector<std::string> words;

}  // namespace

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  words = velandro::fuzz::read_dictionary_words(VELANDRO_FUZZ_DICTIONARY);
  // Lives to the end of the process: the run ends by exiting from inside the engine, and only
  // its folder is removed then.
  host = new velandro::fuzz::FuzzHost();
  std::atexit([] {
    std::error_code error;
    std::filesystem::remove_all(host->folder(), error);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  host->deliver(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size,
                                          unsigned int seed) {
  std::minstd_rand random(seed);
  if (random() % 3 != 0) {
    auto mutated = velandro::fuzz::mutate_json(
        std::string_view(reinterpret_cast<const char*>(data), size), max_size, words, random);
    if (mutated) {
      std::memcpy(data, mutated->data(), mutated->size());
      return mutated->size();
    }
  }
  return LLVMFuzzerMutate(data, size, max_size);
}
