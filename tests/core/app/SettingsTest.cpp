// The three persistent values: layout, defaults, the size rule, write order and failures.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/Settings.h"
#include "seams/SettingsStore.h"
#include "support/FakeUi.h"

namespace velmora {
namespace {

using Bytes = std::vector<uint8_t>;

// A key in memory that can be told to fail, and that records what was written, in order.
class FakeStore : public SettingsStore {
 public:
  // Counts each open and succeeds only once the key exists, either set by a test or made by
  // CreateKey, so a fresh store reads as a first start with no values.
  bool OpenKey() override {
    ++opens;
    return keyExists;
  }
  // Makes the key exist unless failCreate is set; a failed create leaves keyExists false, so later
  // opens keep failing too.
  bool CreateKey() override {
    if (failCreate) return false;
    keyExists = true;
    return true;
  }
  // Hands back the stored bytes at whatever size they have, so every size check under test is the
  // reader's own.
  std::optional<Bytes> ReadValue(const std::string& name) override {
    const auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
  // The name is recorded before the failure check, so a value told to fail still appears in writes
  // and marks where the writer stopped.
  bool WriteValue(const std::string& name, const Bytes& bytes) override {
    writes.push_back(name);
    if (name == failValue) return false;
    values[name] = bytes;
    return true;
  }
  // Only counted, so the failure rows can check that each write call that got a key closed it,
  // failed value or not.
  void CloseKey() override { ++closes; }

  bool keyExists = false;
  bool failCreate = false;
  // The one value name whose write is refused; a name matching no value lets every write through.
  std::string failValue;
  std::map<std::string, Bytes> values;
  // Every attempted write in call order, refused ones included.
  std::vector<std::string> writes;
  int opens = 0;
  int closes = 0;
};

TEST(Settings, FirstStartGivesTheDefaultsAndExitWritesEveryValueLittleEndian) {
  FakeStore store;
  test::FakeUi ui;
  EXPECT_FALSE(ReadWindowRect(store).has_value());
  ViewSettings view;
  // Non-default values are set first, so the checks below show that a missing key puts every
  // default in place rather than leaving the fields as they were.
  view.inputDevice = 3;
  view.tuningHz = 0;
  ReadViewSettings(store, view);
  EXPECT_EQ(view.inputDevice, -1);
  EXPECT_EQ(view.outputDevice, -1);
  EXPECT_EQ(view.tuningHz, 440);
  EXPECT_TRUE(view.showWaveform);

  // Each field goes out as four little-endian bytes in turn: -8 gives F8 FF FF FF, 300 (0x12C)
  // gives 2C 01 00 00, 0x01020304 gives 04 03 02 01, and -2 gives FE FF FF FF.
  EXPECT_TRUE(WriteWindowRect(store, ui, {-8, 300, 0x01020304, -2}));
  view.inputDevice = 2;
  view.tuningHz = 442;
  view.showWaveform = false;
  EXPECT_TRUE(WriteViewSettings(store, ui, view));
  EXPECT_TRUE(ui.messages.empty());
  // One write per value: the rectangle's call first, then the view's three values in this fixed
  // order.
  EXPECT_EQ(store.writes, (std::vector<std::string>{"Rect", "Device", "TuningHz", "Waveform"}));
  EXPECT_EQ(store.values["Rect"], (Bytes{0xF8, 0xFF, 0xFF, 0xFF, 0x2C, 0x01, 0, 0, 0x04, 0x03, 0x02,
                                         0x01, 0xFE, 0xFF, 0xFF, 0xFF}));
  // Device packs two numbers: the input device 2, then the output device, still at its default -1,
  // as FF FF FF FF.
  EXPECT_EQ(store.values["Device"], (Bytes{2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
  // 442 is 0x1BA, hence BA 01 00 00; the boolean below is stored as a four-byte 0.
  EXPECT_EQ(store.values["TuningHz"], (Bytes{0xBA, 0x01, 0, 0}));
  EXPECT_EQ(store.values["Waveform"], (Bytes{0, 0, 0, 0}));

  // Reading back what was just written shows the two directions agree, now that CreateKey has made
  // the key exist.
  const std::optional<WindowRect> rect = ReadWindowRect(store);
  ASSERT_TRUE(rect.has_value());
  EXPECT_EQ(rect->left, -8);
  EXPECT_EQ(rect->top, 300);
  ViewSettings again;
  ReadViewSettings(store, again);
  EXPECT_EQ(again.inputDevice, 2);
  EXPECT_EQ(again.outputDevice, -1);
  EXPECT_EQ(again.tuningHz, 442);
  EXPECT_FALSE(again.showWaveform);
}

// A value is taken only at its exact size; a wrong one leaves its default and nothing else.
TEST(Settings, ValueOfAnotherSizeKeepsItsDefault) {
  // One row per value and size: whether ReadWindowRect yields a rectangle, and the three view
  // fields after ReadViewSettings.
  struct Row {
    const char* name;
    std::size_t size;
    bool rectRead;
    int32_t input;
    int32_t tuning;
    // False is the stored baseline; only the Waveform rows expect true, which is the default shown
    // when the value is refused.
    bool waveform = false;
  };
  const Row rows[] = {
      {"Rect", 16, true, 5, 500},          {"Rect", 17, false, 5, 500},
      {"Rect", 15, false, 5, 500},         {"Device", 9, true, -1, 500},
      {"Device", 4, true, -1, 500},        {"TuningHz", 5, true, 5, 440},
      {"TuningHz", 2, true, 5, 440},       {"Waveform", 5, true, 5, 500, true},
      {"Waveform", 1, true, 5, 500, true},
  };
  for (const Row& row : rows) {
    FakeStore store;
    // The key exists and every baseline value has its proper size: a zeroed 16-byte rectangle,
    // devices 5 and 6, 0x1F4 = 500 Hz, and a waveform flag of 0.
    store.keyExists = true;
    store.values["Rect"] = Bytes(16, 0);
    store.values["Device"] = {5, 0, 0, 0, 6, 0, 0, 0};
    store.values["TuningHz"] = {0xF4, 0x01, 0, 0};
    store.values["Waveform"] = {0, 0, 0, 0};
    // Only the named value gets the wrong size; for example, a 9-byte Device puts inputDevice back
    // to -1 while the tuning still reads 500.
    store.values[row.name] = Bytes(row.size, 1);
    if (row.size > 4) store.values[row.name][0] = store.values[row.name][4] = 5;
    if (std::string(row.name) == "TuningHz" && row.size >= 2) store.values[row.name][1] = 0x01;
    SCOPED_TRACE(std::string(row.name) + " of " + std::to_string(row.size) + " bytes");
    EXPECT_EQ(ReadWindowRect(store).has_value(), row.rectRead);
    ViewSettings view;
    ReadViewSettings(store, view);
    EXPECT_EQ(view.inputDevice, row.input);
    EXPECT_EQ(view.tuningHz, row.tuning);
    EXPECT_EQ(view.showWaveform, row.waveform);
  }
}

TEST(Settings, TuningFrequencyIsKeptInTheTonesRange) {
  // Stored tunings are clamped to 1..22050 Hz: 0 becomes 1, FF FF FF FF (-1) becomes 1, and
  // 0x10000 = 65536 becomes 22050.
  const std::pair<Bytes, int32_t> rows[] = {
      {{0, 0, 0, 0}, 1}, {{0xFF, 0xFF, 0xFF, 0xFF}, 1}, {{0x00, 0x00, 0x01, 0x00}, 22050}};
  for (const auto& [bytes, expected] : rows) {
    FakeStore store;
    store.keyExists = true;
    store.values["TuningHz"] = bytes;
    ViewSettings view;
    ReadViewSettings(store, view);
    EXPECT_EQ(view.tuningHz, expected);
  }
}

TEST(Settings, WriteFailureShowsItsMessageAndStopsThere) {
  struct Row {
    bool failCreate;
    const char* failValue;
    std::vector<std::string> messages;
    std::vector<std::string> writes;
    int closes;
  };
  // Each write call opens or creates the key on its own, so a create failure shows its message
  // twice, once per call, with nothing written and nothing closed.
  const Row rows[] = {
      {true, "", {"RegCreateKeyEx failed.", "RegCreateKeyEx failed."}, {}, 0},
      {false,
       "Rect",
       {"RegSetValueEx(Params) failed."},
       {"Rect", "Device", "TuningHz", "Waveform"},
       2},
      {false, "Device", {"RegSetValueEx(ucDevice) failed."}, {"Rect", "Device"}, 2},
      {false, "TuningHz", {"RegSetValueEx(ucTuningHz) failed."}, {"Rect", "Device", "TuningHz"}, 2},
      {false,
       "Waveform",
       {"RegSetValueEx(ucWaveform) failed."},
       {"Rect", "Device", "TuningHz", "Waveform"},
       2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.failCreate ? "create" : row.failValue);
    FakeStore store;
    store.failCreate = row.failCreate;
    store.failValue = row.failValue;
    test::FakeUi ui;
    // A refused rectangle does not stop the view's call, so a failing Rect still lists all four
    // writes; inside the view's call a refused value ends the rest, so a failing Device leaves
    // TuningHz and Waveform unwritten.
    const bool rectWritten = WriteWindowRect(store, ui, {1, 2, 3, 4});
    const bool viewWritten = WriteViewSettings(store, ui, ViewSettings{});
    EXPECT_EQ(rectWritten, !row.failCreate && std::string(row.failValue) != "Rect");
    EXPECT_EQ(viewWritten, !row.failCreate && std::string(row.failValue) != "Device" &&
                               std::string(row.failValue) != "TuningHz" &&
                               std::string(row.failValue) != "Waveform");
    EXPECT_EQ(ui.Texts(), row.messages);
    for (const test::ShownMessage& m : ui.messages) EXPECT_EQ(m.icon, MessageIcon::Stop);
    EXPECT_EQ(store.writes, row.writes);
    EXPECT_EQ(store.closes, row.closes) << "the key is closed after a failed value too";
  }
}

}  // namespace
}  // namespace velmora
