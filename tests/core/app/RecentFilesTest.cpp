// File > 最近使ったファイル: the list's order, limit and store, the files a load adds, opening an
// entry, an entry whose file is gone, and the submenu's items.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/DocumentParts.h"
#include "app/RecentFiles.h"
#include "document/CommandRules.h"
#include "io/Format.h"
#include "seams/CommandIds.h"
#include "seams/RecentFileStore.h"
#include "support/FakeUi.h"
#include "support/WavFixture.h"

namespace velmora {
namespace {

using Paths = std::vector<std::string>;

// The profile's list in memory, with every list written to it.
class MemoryRecentStore : public RecentFileStore {
 public:
  Paths Load() override { return stored; }
  // Each written list is appended to saves and becomes the stored list, so the tests can check
  // both what was written and when.
  bool Save(const Paths& paths) override {
    saves.push_back(paths);
    stored = paths;
    return true;
  }
  Paths stored;
  std::vector<Paths> saves;
};

// Hands the document's notices to the parts, as the window's document does.
class Forwarder : public DocumentListener {
 public:
  explicit Forwarder(DocumentParts& parts) : parts_(parts) {}
  // Every notice goes to each update target of the parts, which is how the recent list hears about
  // loads.
  void OnUpdateAllViews(const DocumentNotice& notice) override {
    for (ViewUpdateTarget* target : parts_.updateTargets()) target->OnUpdate(notice);
  }
  void OnTitleChanged(const std::string&) override {}

 private:
  DocumentParts& parts_;
};

TEST(RecentFiles, NewestFirstAtMostFourEachPathOnce) {
  struct Case {
    const char* name;
    Paths added;
    Paths expected;
  };
  const Case cases[] = {
      {"newest first", {"/a", "/b"}, {"/b", "/a"}},
      {"a path again moves to the top", {"/a", "/b", "/c", "/a"}, {"/a", "/c", "/b"}},
      {"the fifth pushes the oldest out", {"/a", "/b", "/c", "/d", "/e"}, {"/e", "/d", "/c", "/b"}},
      {"the oldest of four again", {"/a", "/b", "/c", "/d", "/a"}, {"/a", "/d", "/c", "/b"}},
      {"the newest again", {"/a", "/b", "/b"}, {"/b", "/a"}},
      {"an empty path is none", {"/a", ""}, {"/a"}},
      {"\".\" steps dropped", {"/m/./a.wav", "/m/a.wav"}, {"/m/a.wav"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryRecentStore store;
    RecentFiles files(&store);
    // Both the added and the expected paths pass through WholePath, so they are compared in the
    // same form.
    for (const std::string& path : c.added) files.Add(test::WholePath(path));
    Paths expected;
    for (const std::string& path : c.expected) expected.push_back(test::WholePath(path));
    EXPECT_EQ(files.paths(), expected);
    EXPECT_EQ(store.stored, expected) << "stored as it changes";
  }
}

TEST(RecentFiles, ARelativePathIsKeptWhole) {
  // With no store the list still works in memory. A relative path is made whole against the
  // current folder, so "./take.wav" is the same entry.
  RecentFiles files(nullptr);
  files.Add("take.wav");
  files.Add("./take.wav");
  const std::string whole = (std::filesystem::current_path() / "take.wav").u8string();
  EXPECT_EQ(files.paths(), Paths{whole});
}

TEST(RecentFiles, EveryChangeIsStoredAtOnceAndReadBackByTheNextRun) {
  MemoryRecentStore store;
  const std::string a = test::WholePath("/music/a.wav");
  const std::string b = test::WholePath("/music/b.wav");
  const std::string c = test::WholePath("/music/c.wav");
  int changes = 0;
  {
    RecentFiles files(&store);
    files.SetOnChange([&] { ++changes; });
    files.Add(a);
    files.Add(b);
    files.Add(b);  // already the newest: nothing to write
    EXPECT_TRUE(files.Remove(a));
    EXPECT_FALSE(files.Remove(a));
    files.Add(c);
  }
  // Six calls lead to four saves: adding the newest path again and removing a path that is absent
  // write nothing. The change callback counts the same four.
  EXPECT_EQ(store.saves, (std::vector<Paths>{{a}, {b, a}, {b}, {c, b}}));
  EXPECT_EQ(changes, 4);
  RecentFiles next(&store);
  EXPECT_EQ(next.paths(), (Paths{c, b}));
}

TEST(RecentFiles, AStoredListIsTakenWithoutEmptiesRepeatsOrMoreThanFour) {
  MemoryRecentStore store;
  // The list is cleaned as it is read: the empty entry and the second /a are dropped and the list
  // is cut to four, so /e is lost.
  store.stored = {"/a", "", "/b", "/a", "/c", "/d", "/e"};
  RecentFiles files(&store);
  EXPECT_EQ(files.paths(), (Paths{"/a", "/b", "/c", "/d"}));
  EXPECT_TRUE(store.saves.empty()) << "reading writes nothing";
}

class RecentFileCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The listener is set here and cleared in TearDown. forwarder is declared after parts and so
    // is destroyed first, and the document must not keep a pointer to it.
    parts.doc().SetListener(&forwarder);
    ASSERT_TRUE(parts.doc().OnNewDocument());
  }
  void TearDown() override { parts.doc().SetListener(nullptr); }

  std::string Wav(const std::string& name) {
    return test::WriteWav(dir, name, test::WavSpec{}, test::Pcm16({1000, -1000, 2000, -2000}));
  }
  RecentFiles& files() { return parts.recentFiles(); }
  RecentFileCommands& commands() { return parts.recentFileCommands(); }

  test::TempDir dir;
  test::FakeUi ui;
  MemoryRecentStore store;
  // store is declared before parts, so the list can read from it when parts is built.
  DocumentParts parts{ui, nullptr, &store};
  Forwarder forwarder{parts};
};

TEST_F(RecentFileCommandsTest, FilesOpenedIntoAChannelJoinTheList) {
  const std::string opened = Wav("opened.wav");
  ui.openChoices.push_back(opened);
  ASSERT_TRUE(parts.documentCommands().OnCommand(cmd::kOpen));
  // The startup file is added after the opened one, so it becomes the newest entry.
  OpenStartupFiles(parts.doc(), {Wav("named.wav")});
  EXPECT_EQ(files().paths(), (Paths{dir.File("named.wav"), opened}));

  // A file that does not load adds nothing, nor does any other change of a channel's content.
  OpenStartupFiles(parts.doc(), {dir.File("missing.wav")});
  for (const ChannelEvent why :
       {ChannelEvent::Recorded, ChannelEvent::Recovered, ChannelEvent::Edited,
        ChannelEvent::Released, ChannelEvent::Restored}) {
    // Content notices for reasons other than a load, and the Saved notice, leave the list alone.
    parts.doc().UpdateAllViews(DocumentNotice::Content(0, why));
  }
  parts.doc().UpdateAllViews(DocumentNotice::Saved(0));
  EXPECT_EQ(files().paths(), (Paths{dir.File("named.wav"), opened}));
  EXPECT_EQ(store.stored, files().paths());
}

TEST_F(RecentFileCommandsTest, EachEntryHasItsCommandAndChoosingOneOpensItAtTheTop) {
  const std::string a = Wav("a.wav");
  const std::string b = Wav("b.wav");
  files().Add(a);
  files().Add(b);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(commands().HandlesCommand(cmd::kRecentFile + i), i < 2) << i;
  EXPECT_FALSE(commands().HandlesCommand(cmd::kOpen));

  // The list is b then a, so entry 1 is a. It loads into channel 1 and moves to the top.
  ASSERT_TRUE(commands().OnCommand(cmd::kRecentFile + 1));
  EXPECT_EQ(parts.doc().slot(0).path, a);
  EXPECT_TRUE(parts.doc().slot(0).HasData());
  EXPECT_EQ(files().paths(), (Paths{a, b}));

  // The opening can be replaced; one that did not open leaves the list as it was.
  Paths asked;
  // This replaces how an entry opens. Returning false leaves the order as it was and shows no
  // message.
  commands().SetOpen([&](const std::string& path) {
    asked.push_back(path);
    return false;
  });
  // After a moved to the top, entry 1 is now b.
  ASSERT_TRUE(commands().OnCommand(cmd::kRecentFile + 1));
  EXPECT_EQ(asked, Paths{b});
  EXPECT_EQ(files().paths(), (Paths{a, b}));
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(RecentFileCommandsTest, AnEntryWhoseFileIsGoneIsRemovedWithAMessage) {
  const std::string kept = Wav("kept.wav");
  const std::string gone = Wav("gone.wav");
  files().Add(gone);
  files().Add(kept);
  std::filesystem::remove(gone);
  bool opened = false;
  // The assignment returns true, so this open would report success if it were ever called.
  commands().SetOpen([&](const std::string&) { return opened = true; });

  // gone was added first, so it is entry 1. Its missing file is found before the open function is
  // called.
  ASSERT_TRUE(commands().OnCommand(cmd::kRecentFile + 1));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text,
            "ファイル " + gone + " が見つかりません。\n最近使ったファイルの一覧から削除します。");
  EXPECT_EQ(ui.messages[0].icon, MessageIcon::Warning);
  EXPECT_EQ(ui.messages[0].buttons, MessageButtons::Ok);
  EXPECT_FALSE(opened);
  EXPECT_EQ(files().paths(), Paths{kept});
  EXPECT_EQ(store.stored, Paths{kept});
  EXPECT_FALSE(commands().HandlesCommand(cmd::kRecentFile + 1));
}

TEST_F(RecentFileCommandsTest, EntriesOpenOnlyWhenOpenWould) {
  for (int i = 0; i < 4; ++i) {
    // Entries follow Open's rule: they are enabled while stopped and disabled while playing.
    EXPECT_TRUE(QueryCommandState(parts.doc(), cmd::kRecentFile + i).enabled) << i;
  }
  parts.doc().SetTransportState(TransportState::Playing);
  for (int i = 0; i < 4; ++i) {
    EXPECT_FALSE(QueryCommandState(parts.doc(), cmd::kRecentFile + i).enabled) << i;
  }
}

TEST(RecentFileItems, NumberedFileNamesWithTheWholePathAsPrompt) {
  // An empty list gives one "(なし)" item that carries the first recent-file id.
  const std::vector<MenuEntry> none = RecentFileItems({});
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0].caption, "(なし)");
  EXPECT_EQ(none[0].id, cmd::kRecentFile);

  const std::string longName =
      "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろ.wav";
  struct Case {
    std::string path;
    std::string caption;
  };
  // A caption is "&n", a space and the file name, with & doubled and a tab turned into a space. A
  // long name is cut in the middle with "...".
  const Case cases[] = {
      {"/music/take 1.wav", "&1 take 1.wav"},
      {"/music/rock&roll.wav", "&2 rock&&roll.wav"},
      {"/music/tab\there.wav", "&3 tab here.wav"},
      {"/music/" + longName,
       "&4 あいうえおかきくけこさしすせそたちつ...へほまみむめもやゆよらりるれろ.wav"},
  };
  Paths paths;
  for (const Case& c : cases) paths.push_back(c.path);
  const std::vector<MenuEntry> items = RecentFileItems(paths);
  ASSERT_EQ(items.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(cases[i].path);
    EXPECT_EQ(items[i].kind, MenuEntry::Kind::Item);
    EXPECT_EQ(items[i].id, cmd::kRecentFile + i);
    EXPECT_EQ(items[i].caption, cases[i].caption);
  }
  // The prompt is the whole path, with a tab again shown as a space.
  EXPECT_EQ(items[0].prompt, "/music/take 1.wav");
  EXPECT_EQ(items[2].prompt, "/music/tab here.wav");
}

}  // namespace
}  // namespace velmora
