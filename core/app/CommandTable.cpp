/*
 * Holds the main window's menus, command strings, tool bar and accelerators as static tables and
 * answers lookups on them. MainMenu, ToolBarLayout and Accelerators each build a function-local
 * static on their first call and hand out a reference to it, so every caller shares one copy.
 * CommandTextOf looks an id up in three places in turn: the fixed texts, then the recent-file
 * block, then the per-channel templates, where the channel digit is formatted in. UndoCaption and
 * MnemonicBeforeKeyText rewrite captions for the window layer, starting from the same caption
 * strings the menu uses.
 */
#include "app/CommandTable.h"

#include <algorithm>

#include "app/RecentFiles.h"
#include "io/Format.h"
#include "seams/CommandIds.h"
#include "seams/Ui.h"

namespace velmora {

namespace {

using Kind = MenuEntry::Kind;

// The menu's Undo and Redo items use these captions, and UndoCaption returns them when it has no
// step name, so a refreshed caption with no step matches the one the menu was built with.
constexpr const char* kUndoCaption = "元に戻す\tCtrl+Z(&U)";
constexpr const char* kRedoCaption = "やり直し\tCtrl+Y(&R)";

// The braces fill MenuEntry in member order (kind, caption, id, children, prompt). The prompt
// stays empty, so the status bar shows the command's own prompt from CommandTextOf.
MenuEntry Item(const char* caption, int id) {
  return {Kind::Item, caption, id, {}, {}};
}
// Separators and submenus carry id 0, because only items are commands.
MenuEntry Separator() {
  return {Kind::Separator, "", 0, {}, {}};
}
// The children vector is taken by value and moved into the entry, so each caller's temporary list
// is not copied a second time.
MenuEntry Submenu(const char* caption, std::vector<MenuEntry> children) {
  return {Kind::Submenu, caption, 0, std::move(children), {}};
}

// "チャンネル1(&1)" .. "チャンネル4(&4)" for the ids in channel order; `suffix` follows the
// mnemonic.
std::vector<MenuEntry> ChannelItems(const int (&ids)[4], const char* suffix = "") {
  // Both the label digit and the mnemonic digit are i + 1. For i = 1 with suffix "...", this gives
  // "チャンネル2(&2)..." with id ids[1].
  std::vector<MenuEntry> items;
  items.reserve(4);
  for (int i = 0; i < 4; ++i) {
    items.push_back(
        {Kind::Item, Format("チャンネル%d(&%d)%s", i + 1, i + 1, suffix), ids[i], {}, {}});
  }
  return items;
}

// This overload is for blocks whose four ids run on from `first`. For example, kTrim gives kTrim
// to kTrim + 3 for channels 1 to 4.
std::vector<MenuEntry> ChannelItems(int first) {
  const int ids[4] = {first, first + 1, first + 2, first + 3};
  return ChannelItems(ids);
}

// The ids come as an array rather than a first id. The "全体" item leads and the four channel items
// follow, each with "..." after its mnemonic.
std::vector<MenuEntry> WithWhole(int wholeId, const int (&ids)[4]) {
  std::vector<MenuEntry> items{Item("全体(&A)...", wholeId)};
  // ChannelItems returns a temporary whose lifetime the range-for extends, so its entries can be
  // moved out one by one.
  for (MenuEntry& item : ChannelItems(ids, "...")) items.push_back(std::move(item));
  return items;
}

// The recent files' submenu is built from RecentFileItems({}), which stands for an empty list. The
// window layer refills it as the list changes.
std::vector<MenuEntry> BuildMainMenu() {
  using namespace cmd;
  return {
      Submenu("ファイル(&F)",
              {Item("新規作成\tCtrl+N(&N)", kNew), Item("開く...\tCtrl+O(&O)", kOpen),
               Item("上書き保存\tCtrl+S(&S)", kSave), Item("名前を付けて保存(&A)...", kSaveAs),
               Separator(), Item("プロジェクトを開く…(&J)", kOpenProject),
               Item("プロジェクトを保存…(&V)", kSaveProject),
               Item("プロジェクトに名前を付けて保存…(&E)", kSaveProjectAs), Separator(),
               Item("マーク間のデータを保存(&M)...", kSaveBetweenMarks), Separator(),
               Submenu("単独で保存(&C)...", ChannelItems(kSaveChannel)),
               Submenu("チャンネル開放(&R)", ChannelItems(kReleaseChannel)), Separator(),
               Item("プロパティ(&P)...", kProperties),
               Submenu("最近使ったファイル(&F)", RecentFileItems({})), Separator(),
               Item("アプリケーションの終了(&X)", kExit)}),
      Submenu("編集(&E)", {Item(kUndoCaption, kUndo), Item(kRedoCaption, kRedo), Separator(),
                           Submenu("モノラル変換(&M)", ChannelItems(kConvertToMono)),
                           Submenu("切り詰め(&T)", ChannelItems(kTrim))}),
      Submenu("録音/再生(&G)",
              {Item("再生\tCtrl+P(&P)", kPlay), Item("録音\tCtrl+R(&R)", kRecord),
               Item("停止\tSpace(&S)", kStop), Item("一時停止\tCtrl+T(&T)", kPause), Separator(),
               Item("モノラル再生(&M)", kMonoPlayback),
               Submenu("チャンネル選択(&C)", ChannelItems(kSelectChannel))}),
      Submenu("位置(&P)", {Item("先頭(&T)", kGoToStart), Item("最後(&B)", kGoToEnd), Separator(),
                           Item("開始マーク(&S)", kStartMark), Item("終了マーク(&E)", kEndMark),
                           Separator(), Submenu("オフセット位置(&O)", ChannelItems(kGoToOffset))}),
      Submenu(
          "オプション(&O)",
          {Submenu("フェードイン設定(&I)", WithWhole(kFadeInWhole, kFadeIn)),
           Submenu("フェードアウト設定(&O)", WithWhole(kFadeOutWhole, kFadeOut)),
           Item("録音設定(&R)...", kRecordSetup), Separator(), Item("メトロノーム(&M)", kMetronome),
           Separator(), Item("オーディオデバイス(&D)...", kAudioDevices)}),
      Submenu("表示(&V)",
              {Item("ミキシング補正(&M)...", kCorrections), Item("波形を表示(&W)", kShowWaveform)}),
      Submenu("ヘルプ(&H)", {Item("トピックの検索(&H)...", kHelpFinder), Separator(),
                             Item("Velmoraのバージョン情報 (&A)...", kAbout)}),
  };
}

// A command with one prompt. An empty toolTip means the command has no tool tip.
struct FixedText {
  int id;
  const char* prompt;
  const char* toolTip;
};

// CommandTextOf searches this table before anything else and stops at the first match, so an id
// listed twice resolves to its first entry.
const FixedText kFixedTexts[] = {
    {cmd::kNew, "新規にファイルを作成", "新規ファイル"},
    {cmd::kOpen, "既存のファイルを開く", "開く"},
    {cmd::kSave, "作業中のファイルを上書きして保存", "保存"},
    {cmd::kSaveAs, "作業中のファイルを新しい名前で保存", "名前をつけて保存"},
    {cmd::kOpenProject, "保存したプロジェクトを開く", ""},
    {cmd::kSaveProject, "チャンネルのファイルと設定をプロジェクトとして保存", ""},
    {cmd::kSaveProjectAs, "プロジェクトを新しい名前で保存", ""},
    {cmd::kSaveBetweenMarks, "開始マークと終了マークの間のデータを保存", ""},
    {cmd::kProperties, "編集中のデータのプロパティを表示", ""},
    {cmd::kExit, "アプリケーションを終了し、ファイルの保存を指示", "終了"},
    {cmd::kUndo, "直前の操作を元に戻す", ""},
    {cmd::kRedo, "元に戻した操作をやり直す", ""},
    {cmd::kPlay, "ミキシング後のデータを再生", "再生"},
    {cmd::kRecord, "新しいチャンネルのデータを録音", "録音"},
    {cmd::kStop, "録音/再生処理を停止", "停止"},
    {cmd::kPause, "録音/再生処理を一時停止", "一時停止"},
    {cmd::kMonoPlayback, "モノラルの状態で再生", "モノラル再生"},
    {cmd::kGoToStart, "開始位置に移動", "開始位置へ"},
    {cmd::kGoToEnd, "終了位置に移動", "終了位置へ"},
    {cmd::kStartMark, "開始位置としてマークを設定", "開始マーク"},
    {cmd::kEndMark, "終了位置としてマークを設定", "終了マーク"},
    {cmd::kFadeInWhole, "合成データのフェードイン方法の設定", ""},
    {cmd::kFadeOutWhole, "合成データのフェードアウト方法の設定", ""},
    {cmd::kRecordSetup, "録音時のオプションの設定", ""},
    {cmd::kMetronome, "メトロノーム機能の設定", ""},
    {cmd::kAudioDevices, "オーディオデバイスの選択", ""},
    {cmd::kCorrections, "ミキシング時の補正一覧を表示", ""},
    {cmd::kShowWaveform, "波形の表示と非表示を切り替え", ""},
    {cmd::kHelpFinder, "ヘルプウィンドウを表示します。", ""},
    {cmd::kAbout, "プログラム情報、バージョン、著作権を表示します。", "バージョン情報"},
};

// The recent files' items show their whole path instead (MenuEntry::prompt).
constexpr const char* kRecentFilePrompt = "最近使ったファイルを開く";

// Per-channel strings: the channel's digit goes where the template has %d.
struct ChannelText {
  // The position in ids picks the channel: index i is formatted as channel i + 1.
  int ids[4];
  const char* prompt;
  const char* toolTip;
};

// The channel digit comes from an id's position in its row, not from its value. For example, 152
// sits at index 1 of the first row, so its prompt reads "チャンネル2のデータを単独で保存".
const ChannelText kChannelTexts[] = {
    {{151, 152, 153, 154}, "チャンネル%dのデータを単独で保存", ""},
    {{155, 156, 157, 158}, "チャンネル%dのデータを開放", ""},
    {{145, 146, 147, 148}, "チャンネル%dのデータをモノラルに変換", ""},
    {{32813, 32814, 32815, 32816},
     "チャンネル%dのデータを開始マークと終了マーク間のみに切り詰める",
     ""},
    {{166, 167, 168, 169}, "チャンネル%dのデータを再生時に加える", "チャンネル%d選択"},
    {{32804, 32805, 32806, 32807}, "チャンネル%dのオフセット位置に移動", ""},
    {{32824, 32825, 32828, 32827}, "チャンネル%dのフェードイン方法の設定", ""},
    {{32830, 32832, 32834, 32835}, "チャンネル%dのフェードアウト方法の設定", ""},
};

}  // namespace

// The menu is built on the first call only. Later calls return the same object, which lives until
// the program ends.
const std::vector<MenuEntry>& MainMenu() {
  static const std::vector<MenuEntry> menu = BuildMainMenu();
  return menu;
}

// An id that matches nothing comes back as a default CommandText, with both strings empty.
CommandText CommandTextOf(int id) {
  for (const FixedText& text : kFixedTexts) {
    if (text.id == id) return {text.prompt, text.toolTip};
  }
  // A non-negative ChannelOf result places the id inside the recent-file block. Every item in that
  // block shares one prompt here, because the entries themselves show their paths.
  if (cmd::ChannelOf(id, cmd::kRecentFile) >= 0) return {kRecentFilePrompt, ""};
  for (const ChannelText& text : kChannelTexts) {
    for (int i = 0; i < 4; ++i) {
      if (text.ids[i] != id) continue;
      // Only a non-empty tool-tip template is formatted. Id 167 is at index 1 of the selection
      // row, so it gets the prompt with 2 and the tool tip "チャンネル2選択".
      const std::string tip = *text.toolTip != '\0' ? Format(text.toolTip, i + 1) : std::string();
      return {Format(text.prompt, i + 1), tip};
    }
  }
  return {};
}

// The eight fixed commands are checked by a linear scan. The four channel-select ids are covered
// by the ChannelOf test instead.
bool HasCheckMark(int id) {
  using namespace cmd;
  static const int kChecked[] = {kPlay,         kRecord,    kStop,    kPause,
                                 kMonoPlayback, kStartMark, kEndMark, kShowWaveform};
  return std::find(std::begin(kChecked), std::end(kChecked), id) != std::end(kChecked) ||
         ChannelOf(id, kSelectChannel) >= 0;
}

// Entries equal to kToolSeparator (0) are drawn as separators, so no command with id 0 can appear
// as a button. The four selection buttons are kSelectChannel + 0 to + 3, in channel order.
const std::vector<int>& ToolBarLayout() {
  using namespace cmd;
  static const std::vector<int> layout = {kNew,
                                          kOpen,
                                          kSave,
                                          kToolSeparator,
                                          kStop,
                                          kPlay,
                                          kPause,
                                          kRecord,
                                          kToolSeparator,
                                          kGoToStart,
                                          kGoToEnd,
                                          kStartMark,
                                          kEndMark,
                                          kToolSeparator,
                                          kMonoPlayback,
                                          kToolSeparator,
                                          kSelectChannel,
                                          kSelectChannel + 1,
                                          kSelectChannel + 2,
                                          kSelectChannel + 3,
                                          kToolSeparator,
                                          kAbout};
  return layout;
}

// The keys match the key texts in the menu captions. Stop is the only one that needs no Ctrl, to
// match "Space".
const std::vector<Accelerator>& Accelerators() {
  using namespace cmd;
  static const std::vector<Accelerator> table = {
      {true, 'N', kNew},   {true, 'O', kOpen},   {true, 'S', kSave},
      {true, 'P', kPlay},  {true, 'R', kRecord}, {false, ' ', kStop},
      {true, 'T', kPause}, {true, 'Z', kUndo},   {true, 'Y', kRedo},
  };
  return table;
}

// Any id other than kUndo gets the Redo form. A non-empty step name goes between the label and the
// tab, for example "やり直し: 切り詰め (Ch2)\tCtrl+Y(&R)".
std::string UndoCaption(int id, const std::string& stepName) {
  const bool undo = id == cmd::kUndo;
  if (stepName.empty()) return undo ? kUndoCaption : kRedoCaption;
  return Format(undo ? "元に戻す: %s\tCtrl+Z(&U)" : "やり直し: %s\tCtrl+Y(&R)", stepName.c_str());
}

// Tracing "開く...\tCtrl+O(&O)": the tab is found, then the last "(&" after it, and "(&O)" moves to
// just before the tab, giving "開く...(&O)\tCtrl+O". The caption comes back unchanged if it has no
// tab, has its last "(&" before the tab, or does not end in ')'.
std::string MnemonicBeforeKeyText(const std::string& caption) {
  const std::size_t tab = caption.find('\t');
  if (tab == std::string::npos) return caption;
  const std::size_t open = caption.rfind("(&");
  if (open == std::string::npos || open < tab || caption.back() != ')') return caption;
  const std::string mnemonic = caption.substr(open);
  // This last piece runs from the tab up to the mnemonic, which is the key text without "(&O)".
  return caption.substr(0, tab) + mnemonic + caption.substr(tab, open - tab);
}

}  // namespace velmora
