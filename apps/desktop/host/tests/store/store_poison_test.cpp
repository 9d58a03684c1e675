/*
 * Covers reading binary files through read_store_bytes, the transaction state a request leaves
 * behind, and what follows when something throws while the store is in use. An exception, whether
 * from the fake volume query inside a request or from a caller holding the lock, poisons the
 * store, and the requests and byte reads tried on it afterwards answer storage.
 */
#include <gtest/gtest.h>

#include "store/read_store_bytes.hpp"
#include "store_fixture.hpp"

namespace velandro::testing {
namespace {

TEST_F(StoreTest, ReadStoreBytesAnswersOnlyBinaryFiles) {
  run_steps("setup", {
                         {req("directory", "rides"), ok()},
                         {write_bytes("rides/r.fit", "AAEC/w=="), ok()},
                         {write_bytes("rides/empty.fit", ""), ok()},
                         {write_text("rides/t", "text"), ok()},
                     });
  // A set `bytes` means the read must succeed; `error` is compared only when it is nullopt.
  struct Case {
    std::string path;
    std::optional<std::vector<std::uint8_t>> bytes;
    HostError error = HostError::invalid;
  };
  // AAEC/w== decodes to 0, 1, 2 and 255. An empty file is a success with no bytes. A well-formed
  // path without a binary file behind it gives storage, a malformed one invalid.
  const std::vector<Case> cases = {
      {"rides/r.fit", std::vector<std::uint8_t>{0, 1, 2, 255}},
      {"rides/empty.fit", std::vector<std::uint8_t>{}},
      {"rides/t", std::nullopt, HostError::storage},
      {"rides", std::nullopt, HostError::storage},
      {"rides/none.fit", std::nullopt, HostError::storage},
      {"", std::nullopt, HostError::storage},
      {"rides/../r.fit", std::nullopt, HostError::invalid},
      {"/rides/r.fit", std::nullopt, HostError::invalid},
  };
  for (const auto& c : cases) {
    auto answer = read_store_bytes(*store_, c.path);
    if (c.bytes) {
      ASSERT_TRUE(answer.ok()) << c.path;
      EXPECT_EQ(*answer, *c.bytes) << c.path;
    } else {
      ASSERT_FALSE(answer.ok()) << c.path;
      EXPECT_EQ(answer.error(), c.error) << c.path;
    }
  }
  // Outside any transaction: the connection is back in autocommit afterwards.
  auto guard = store_->state().lock();
  EXPECT_FALSE((*guard)->db.in_transaction());
}

TEST_F(StoreTest, AFailureInsideARequestPoisonsTheStoreForGood) {
  run_steps("setup", {{write_bytes("f.fit", "AAEC"), ok()}, {append("j", "before"), ok()}});
  volume_.throws = true;
  // Capacity is the request that asks the volume, so the fake throws in the middle of a request.
  EXPECT_EQ(run(req("capacity", "")), fails("storage"));
  EXPECT_TRUE(store_->state().poisoned());
  // With the fake answering again, the failures below can come only from the poisoned state.
  volume_.throws = false;
  for (const auto& request : {req("exists", ""), req("readText", "j"), append("j", "after"),
                              req("capacity", ""), req("directory", "x")}) {
    EXPECT_EQ(run(request), fails("storage")) << request.dump();
  }
  auto bytes = read_store_bytes(*store_, "f.fit");
  ASSERT_FALSE(bytes.ok());
  EXPECT_EQ(bytes.error(), HostError::storage);
  // Nothing after the failure reached the database.
  auto reopened = open_store(folder_.path());
  // The new store works while the poisoned one still exists, so the poison lives in the Store
  // object and not in the database.
  ASSERT_TRUE(reopened.ok());
  EXPECT_EQ(run_request(**reopened, volume_, req("readText", "j")), ok("before"));
  EXPECT_EQ(run_request(**reopened, volume_, req("exists", "x")), ok(false));
}

TEST_F(StoreTest, AHolderThatThrowsPoisonsTheStoreForEveryUser) {
  ASSERT_EQ(run(write_bytes("f.fit", "AAEC")), ok());
  try {
    auto guard = store_->state().lock();
    ASSERT_TRUE(guard.has_value());
    // Unwinding destroys the guard while the exception is still in flight.
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(run(req("readBytes", "f.fit")), fails("storage"));
  EXPECT_FALSE(read_store_bytes(*store_, "f.fit").ok());
}

TEST_F(StoreTest, FailedRequestsLeaveNoTransactionOpen) {
  for (const auto& request :
       {req("directory", "a/b"), write_text("a/b", "x"), append("zz/x", "x"), mv("a/q", "a/r"),
        req("readText", "a"), req("capacity", "x"), req("remove", "a"), req("exists", "a")}) {
    // The answer is ignored, since some of these requests succeed; only the transaction state
    // counts. The guard ends with each round, freeing the lock for the next request.
    run(request);
    auto guard = store_->state().lock();
    EXPECT_FALSE((*guard)->db.in_transaction()) << request.dump();
  }
}

}  // namespace
}  // namespace velandro::testing
