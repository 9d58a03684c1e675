// save_fit over a real file store: the bytes the page stored are the bytes written to disk.
#include <fstream>
#include <iterator>

#include "common/base64.hpp"
#include "store/read_store_bytes.hpp"
#include "store/store_fixture.hpp"
#include "support/command_fixture.hpp"

namespace velandro {
namespace {

const std::string kPartition = "0b6d3c1e-8d7a-4f7b-9a51-3c1f2e4d5a6b";
const std::string kRide = "018f2b3c-4d5e-7f60-8a9b-0c1d2e3f4a5b";

// Gives "partitions/<partition>/rides/<ride>.fit". The last component is also the name the save
// dialog suggests.
std::string ride_path(const std::string& ride) {
  return "partitions/" + kPartition + "/rides/" + ride + ".fit";
}

TEST(SaveFitFromStore, WritesTheStoredBytesAndRefusesWhatIsNotAFitFile) {
  testing::TempFolder folder;
  testing::FakeVolumeInfo volume;
  auto opened = open_store(folder.path());
  ASSERT_TRUE(opened.ok());
  std::unique_ptr<Store> store = std::move(opened).value();

  std::string fit(64, '\x05');
  // A FIT header has its ".FIT" signature in bytes 8 to 11. The other bytes are filler, so a save
  // that succeeds shows that no more of the format is needed.
  fit.replace(8, 4, ".FIT");
  std::vector<std::uint8_t> fit_bytes(fit.begin(), fit.end());
  // These files each differ from the good one in one respect: this one holds the same content
  // stored as text, the next is stored as bytes without the signature.
  const std::string text_ride = "118f2b3c-4d5e-7f60-8a9b-0c1d2e3f4a5b";
  const std::string plain_ride = "218f2b3c-4d5e-7f60-8a9b-0c1d2e3f4a5b";
  // The directories are made from the top down before the files inside them.
  for (const auto& request : {
           nlohmann::json{{"op", "directory"}, {"path", "partitions"}},
           nlohmann::json{{"op", "directory"}, {"path", "partitions/" + kPartition}},
           nlohmann::json{{"op", "directory"}, {"path", "partitions/" + kPartition + "/rides"}},
           nlohmann::json{{"op", "writeBytes"},
                          {"path", ride_path(kRide)},
                          {"text", base64_encode(fit_bytes)}},
           nlohmann::json{{"op", "writeText"}, {"path", ride_path(text_ride)}, {"text", fit}},
           nlohmann::json{{"op", "writeBytes"},
                          {"path", ride_path(plain_ride)},
                          {"text", base64_encode(std::vector<std::uint8_t>(64, 7))}},
       })
    ASSERT_EQ(testing::run_request(*store, volume, request)["ok"], true) << request.dump();

  Runtime runtime;
  test_support::RunningMainThread main;
  test_support::ScriptedDialogs dialogs;
  HostApp app;
  app.runtime = &runtime;
  app.main_thread = &main.loop();
  app.dialogs = &dialogs;
  app.store = store.get();
  // Captures the store by reference, so the store has to outlive every save_fit call.
  app.store_bytes = [&store](std::string_view path) { return read_store_bytes(*store, path); };

  auto target = folder.path() / "exported.fit";
  // One answer is enough, as one save is expected to reach the dialog.
  dialogs.path_answers = {target};
  EXPECT_EQ(test_support::call(app, "save_fit", {{"path", ride_path(kRide)}}),
            test_support::ok_value(nullptr));
  ASSERT_EQ(dialogs.requests.size(), 1u);
  EXPECT_EQ(dialogs.requests[0].suggested_name, kRide + ".fit");
  // Binary mode keeps the comparison to the exact bytes on disk.
  std::ifstream written(target, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), fit);

  struct Case {
    std::string path;
    const char* kind;
  };
  // A path that yields no bytes is "storage", while bytes that are not a FIT file are "invalid".
  const Case cases[] = {
      {ride_path("318f2b3c-4d5e-7f60-8a9b-0c1d2e3f4a5b"), "storage"},  // no such file
      {ride_path(text_ride), "storage"},                               // a text file, not bytes
      {ride_path(plain_ride), "invalid"},                              // no FIT signature
  };
  for (const auto& c : cases)
    EXPECT_EQ(test_support::call(app, "save_fit", {{"path", c.path}}), test_support::failed(c.kind))
        << c.path;
  // Still the one request from the successful save, so the content is checked before the user is
  // asked for a place.
  EXPECT_EQ(dialogs.requests.size(), 1u) << "no refused save opened a dialog";
  // Stops the workers while the store, dialogs and main loop they use still exist.
  runtime.shutdown();
}

}  // namespace
}  // namespace velandro
