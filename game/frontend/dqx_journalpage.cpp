// The journal page: briefing, history and log.
#include "game/frontend/dqx_journalpage.h"

#include "game/world/characters.h"
#include "game/frontend/dqx_briefing.h"
#include "game/missions/dqx_journal.h"
#include "game/frontend/dqx_menu.h"
#include "game/missions/dqx_messages.h"
#include "game/frontend/dqx_options.h"
#include "game/missions/dqx_stats.h"
#include "game/frontend/dqx_text.h"
#include "game/missions/dqx_translations.h"
#include "game/records/game_state.h"
#include "game/records/mission_records.h"
#include "game/saves/player_settings.h"
#include "platform/display/blit.h"
#include "platform/display/screen.h"
#include "platform/input.h"
#include "platform/settings.h"
#include "platform/step_log.h"
#include "platform/utils.h"

#include <cstdio>
#include <cstring>

// Only ScrollHistory changes this here: Page Up lowers it, Page Down raises it only while it is
// below kJournalTop, and Home puts it back to kJournalTop.
int32_t HistoryScroll = kJournalTop;

namespace {

// The briefing step the journal's first tab shows, and the step it keeps.
constexpr int32_t kBriefingJournalStep = 11, kBriefingKeptStep = 12;
// History: blocks 8 pixels apart; the first block below the header.
constexpr int32_t kBlockGap = 8, kHistoryLineHeight = 16;
// The log: sub-tab labels 120 pixels apart from x + 20; entries 16 and
// statistics lines 20 pixels apart below them.
constexpr int32_t kSubTabStep = 120, kLogFirstLine = kJournalTop + 24;
// For log sub-tabs 0 and 1, the entry kinds that DrawLogEntries lists, with -1 filling the unused
// places. Sub-tab 2 shows the statistics instead, so it has no row.
constexpr int kJournalEntryKinds[2][3] = {{0, -1, -1}, {1, 2, 4}};

// Where the history's line routine draws: x, and the y of the next line.
int32_t HistoryX = 0, HistoryY = 0;

// Clamps a tint to 0..255. For example, 128 + 200 gives 255, so every phrase or slot from 127 on
// shares the brightest tint.
uint8_t Channel(int32_t level) {
    return uint8_t(level > 255 ? 255 : (level < 0 ? 0 : level));
}

// Held means the state byte's high bit is set. The scan code is cut to its low byte, and with no
// keyboard the answer is false.
bool KeyHeld(int scanCode) {
    return CurrentKeyboard && (CurrentKeyboard->keyStates[scanCode & 0xFF] & 0x80);
}

// The wrap's line routine: each wrapped line below the previous one.
void HistoryLine(const char* line, int, int length) {
    // The wrapped line is not terminated at `length`, so at most kWrapLineBytes - 1 of its bytes
    // are copied. Longer lines are cut.
    char text[kWrapLineBytes];
    const int n = length < kWrapLineBytes - 1 ? length : kWrapLineBytes - 1;
    std::memcpy(text, line, size_t(n));
    text[n] = '\0';
    DrawString(text, HistoryX, HistoryY, RomanFont);
    HistoryY += kHistoryLineHeight;
}

void DrawHistoryBlock(const char* text) {
    // The copy stops at kMessageSlotBytes, so even an unterminated text ends. It is wrapped to the
    // width from HistoryX to the page area's right edge inclusive.
    char copy[kMessageSlotBytes + 1];
    const size_t n = strnlen(text, kMessageSlotBytes);
    std::memcpy(copy, text, n);
    copy[n] = '\0';
    char* list[] = {copy, nullptr};
    WrapTextToWidth(list, RomanFont, PageAreaRight() + 1 - HistoryX, HistoryLine);
    HistoryY += kBlockGap;
}

int ListPhrases(int speaker) {
    int listed = 0;
    if (!DialogueState) return 0;
    // DialogueState holds one byte per phrase that names its speaker. Phrase 0 is never listed.
    for (int phrase = 1; phrase < kDialogueStateBytes; ++phrase) {
        if (DialogueState[phrase] != speaker) continue;
        char text[kMessageSlotBytes];
        // The precision caps the phrase at 1000 characters, and snprintf cuts it further to the
        // buffer's size.
        std::snprintf(text, sizeof text, "> %.1000s", DialogueText(phrase));
        SetTextColour(128, 128, Channel(128 + phrase));
        DrawHistoryBlock(text);
        ++listed;
    }
    return listed;
}

int ListMessages() {
    int listed = 0;
    for (int m = 0; m < kMessageSlots; ++m) {
        // Only the slots whose event timer has finished are listed.
        if (!GameState.eventTimerDone[m]) continue;
        // The slot is bounded by its size whatever it holds.
        char text[kMessageSlotBytes + 1];
        std::memcpy(text, GameState.messageSlots[m], kMessageSlotBytes);
        text[kMessageSlotBytes] = '\0';
        SetTextColour(Channel(128 + m), 128, 128);
        DrawHistoryBlock(text);
        ++listed;
    }
    return listed;
}

void ScrollHistory() {
    // The step is the frame's time units, so the scroll speed follows time rather than frames.
    // Page Up acts only while the last drawn line (HistoryY) lies below the clip bottom. This
    // makes the call depend on the listing having run first.
    const int32_t step = GameTimer.DeltaUnits;
    if (HistoryY > ScreenState.clipBottom && KeyHeld(kScanPageUp)) HistoryScroll -= step;
    if (HistoryScroll < kJournalTop && KeyHeld(kScanPageDown)) HistoryScroll += step;
    if (KeyHeld(kScanHome)) HistoryScroll = kJournalTop;
}

void BriefingTab() {
    // Step 12 is kept as it is; any other step is set to 11.
    if (BriefingStep != kBriefingKeptStep) BriefingStep = kBriefingJournalStep;
    BriefingPage();
    // Keeps the step for this frame: once the tab is left the overlay ends
    // the briefing on the next frame.
    BriefingHoldFrame = 1;
}

void DrawLogEntries(int32_t x, const int* kinds) {
    int32_t y = kLogFirstLine;
    SetTextColour(128, 128, 128);
    // The loop also stops when there is no entries array. Entries whose text cannot be fetched
    // (nonzero result) are skipped without using a line.
    for (int32_t n = 0; n < MissionJournal.count && MissionJournal.entries; ++n) {
        const int32_t kind = MissionJournal.entries[n].kind;
        if (kind != kinds[0] && kind != kinds[1] && kind != kinds[2]) continue;
        char text[kTextBufferBytes];
        if (GetJournalEntryText(text, sizeof text, n) != 0) continue;
        DrawString(text, x + 16, y, CaptionFont);
        y += 16;
    }
}

void DrawStatLine(int32_t x, int32_t y, const char* label, const char* value) {
    SetTextColour(128, 128, 144);
    DrawString(label, x, y, CaptionFont);
    if (!value) return;
    SetTextColour(144, 128, 128);
    DrawString(value, x + 100, y, CaptionFont);
}

void DrawStatistics(int32_t x) {
    // The result is the play time in seconds; MissionStats is read only after this call. "%05d"
    // pads, so 42 reads "00042".
    const int32_t seconds = ComputeMissionStats();
    char label[kTextBufferBytes], value[16];
    int32_t y = kLogFirstLine;
    FormatPlayTime(label, sizeof label, MenuTexts[kPlayTimeText], seconds);
    DrawStatLine(x, y, label, nullptr);
    y += 20;
    std::snprintf(label, sizeof label, "%.63s -", MenuTexts[kEnergyLostText]);
    std::snprintf(value, sizeof value, "%05d", MissionStats.energyLost);
    DrawStatLine(x, y, label, value);
    y += 20;
    std::snprintf(label, sizeof label, "%.63s +", MenuTexts[kEnergyGainedText]);
    std::snprintf(value, sizeof value, "%05d", MissionStats.energyGained);
    DrawStatLine(x, y, label, value);
}

void LogTab(int32_t x) {
    // JournalPage has already wrapped this to 0..2, so rows 0 and 1 of kJournalEntryKinds are the
    // only ones indexed.
    const int32_t sub = GameState.menuSubItem;
    for (int i = 0; i < 3; ++i) {
        if (i == sub) g_DrawColour = HighlightColour();
        else SetTextColour(60, 80, 130);
        DrawString(MenuTexts[kJournalSubTabText + i], x + 20 + kSubTabStep * i, kJournalTop, CaptionFont);
    }
    if (sub == 2) DrawStatistics(x);
    else DrawLogEntries(x, kJournalEntryKinds[sub]);
}

}  // namespace

int32_t WrapJournalTab(int32_t tab) {
    // This wraps only to the ends, not by modulo: -1 and -5 give 2, while 3 and 7 give 0.
    if (tab < 0) return 2;
    if (tab > 2) return 0;
    return tab;
}

void FormatPlayTime(char* out, size_t size, const char* label, int32_t seconds) {
    if (seconds < 0) seconds = 0;
    // For example, 3725 seconds gives "001H 02Mn 05Sec": 3725/3600 = 1, 3725/60 % 60 = 2, 3725 %
    // 60 = 5.
    std::snprintf(out, size, "%.63s: %03dH %02dMn %02dSec", label, seconds / 3600, seconds / 60 % 60, seconds % 60);
}

int HistoryTab(int32_t x) {
    DrawPageTitle(MenuTexts[kHistoryCaptionText], 2);
    const int32_t definitions = MissionPtr && MissionPtr->characterDefs ? MissionPtr->characterDefCount : 0;
    // The last definition is never kept as speaker. With no definitions (-1 here), every speaker
    // goes back to 0.
    if (int32_t(GameState.lastSpeaker) >= definitions - 1) GameState.lastSpeaker = 0;
    const int speaker = GameState.lastSpeaker;
    HistoryX = x;
    // At rest the first block starts at 64 + 16 + 8 = 88, one line and a gap below the header.
    HistoryY = HistoryScroll + kHistoryLineHeight + kBlockGap;
    const int listed = speaker ? ListPhrases(speaker) : ListMessages();
    SetTextColour(180, 180, 180);
    if (listed) {
        const char* name =
            speaker ? TranslateName(MissionPtr->characterDefs[speaker].name) : MissionTitle(MissionNumber);
        DrawString(name, x + 20, HistoryScroll, ListFont);
    } else {
        DrawString(MenuTexts[kNothingSaidText], x + 20, HistoryScroll, ListFont);
        // The next frame tries the next speaker, and the check above eventually brings it back to
        // 0.
        ++GameState.lastSpeaker;
    }
    // This must come after the listing, since the Page Up test reads the HistoryY it left.
    ScrollHistory();
    return listed;
}

void JournalPage() {
    LogCall("JournalPage");
    GameStateRecord& g = GameState;
    // Both are wrapped before use, so the switch below and LogTab see only 0..2. The default case
    // is therefore tab 2.
    g.menuColumn = WrapJournalTab(g.menuColumn);
    g.menuSubItem = WrapJournalTab(g.menuSubItem);
    const char* const labels[] = {MenuTexts[kJournalTabText], MenuTexts[kJournalTabText + 1],
                                  MenuTexts[kJournalTabText + 2]};
    DrawOptionTabs(labels);
    const int32_t x = int32_t(ScreenState.width / 2) - 5;
    switch (g.menuColumn) {
    case 0: BriefingTab(); break;
    case 1: HistoryTab(x); break;
    default: LogTab(x); break;
    }
}
