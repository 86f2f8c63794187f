// Construction, settings and destruction of PlayerStatusSource, and what the status
// window does to it.
#include "vandrel/source/player_status_source.h"

#include <string>
#include <vector>

#include "vandrel/render/frame.h"
#include "sdk/player_protocol.h"
#include "vandrel/settings/settings_table.h"
#include "vandrel/status/status_window.h"
#include "vandrel/status/status_window_thread.h"
#include "win32/exception_fence.h"

PlayerStatusSource::PlayerStatusSource(XElement *data_) : data(data_) {
    Reload();  // a failure here ends the construction (the create callback reports it)
    scrollSampler = GS->CreateSampler(ScrollSamplerInfo());
}

PlayerStatusSource::~PlayerStatusSource() {
    RunFenced([&] {
        // The window goes first, so no message reaches a source on its way out.
        ReleaseStatusWindow(statusWindow);
        statusWindow = nullptr;
        delete texture;
        texture = nullptr;
        fade.outgoing.texture.reset();
        fade.outgoingSung.Clear();
        fade.spare.texture.reset();
        delete scrollSampler;
        if (monitoringFile) OSMonitorFileDestroy(fileMonitor);
        cues.Clear();
        delete pointSampler;
    });
    // The strings go with the members and the settings: displayText, then font, file
    // and text.
}

void PlayerStatusSource::ReloadSettings() {
    RunFenced([&] { Reload(); });
}

void PlayerStatusSource::Reload() {
    // The texts are copied first: they are what can fail.
    std::vector<String> texts;
    for (const SettingRow &row : AllSettings()) {
        if (!row.member.text) continue;
        const SourceDefault &missing = row.sourceDefault;
        texts.emplace_back(missing.read ? data->GetString(row.key, missing.text) : L"");
    }

    // Cut the old window off next: a message still being handled on its thread
    // (drawing ahead included) finishes before the settings, the text and the cues are
    // replaced, and none arrives afterwards. The pixels drawn ahead go, after the lock.
    DetachStatusWindow(statusWindow);
    std::unique_ptr<DrawnAhead> dropped;
    {
        std::lock_guard<std::mutex> hold(settingsLock);
        auto nextText = texts.begin();
        for (const SettingRow &row : AllSettings()) {
            if (row.member.text)
                this->*row.member.text = std::move(*nextText++);
            else if (row.range.held)
                row.member.StoreReal(*this, StoredNumber(*data, row, NumberDefault(row)));
            else if (row.member.real)
                this->*row.member.real = data->GetFloat(row.key, row.sourceDefault.real);
            else
                row.member.StoreNumber(*this, data->GetInt(row.key, row.sourceDefault.number));
        }
        cues.Clear();
        shownCue = kNoCueShown;
        this->nextText.Clear();
        estimate.Clear();
        drawnAhead.swap(dropped);
        dirty = true;
    }
    // The old window is destroyed and the new one made on the module's window thread,
    // which answers the player whatever thread this is.
    wchar_t className[STATUS_WINDOW_CLASS_CHARS];
    FormatStatusWindowClass(msgtype, GetCurrentProcessId(), className);
    HWND previous = statusWindow;
    statusWindow = nullptr;
    statusWindow = ReplaceStatusWindow(previous, this, className, STATUS_WINDOW_TITLE_TEXT);
}

Vect2 PlayerStatusSource::GetSize() const {
    return CallFenced(Vect2(32.0f, 32.0f), [&] {
        std::lock_guard<std::mutex> hold(settingsLock);
        return Vect2(baseSizeCX, baseSizeCY);
    });
}

// The setters change nothing when they fail: a string keeps its old value unless the
// copy of the new one was made.
void PlayerStatusSource::SetString(CTSTR name, CTSTR value) {
    RunFenced([&] {
        const SettingRow *row = FindSetting(name);
        std::lock_guard<std::mutex> hold(settingsLock);
        if (row && row->setter == LiveSetter::setString) {
            this->*row->member.text = value;
            // A text set so is no lyrics line: it has no next line.
            if (row->member.text == &SourceSettings::text) nextText.Clear();
        }
        dirty = true;
    });
}

void PlayerStatusSource::SetInt(CTSTR name, int value) {
    RunFenced([&] {
        const SettingRow *row = FindSetting(name);
        std::lock_guard<std::mutex> hold(settingsLock);
        dirty = true;
        if (!row || row->setter != LiveSetter::setInt) return;
        if (row->rule == LiveRule::resetScrollOnStart && this->*row->member.number == 0) scrollValue = 0.0f;
        if (row->rule == LiveRule::showExtentBox) showExtentTime = 2.0f;
        row->member.StoreNumber(*this, HeldToRange(*row, value));
    });
}

void PlayerStatusSource::SetFloat(CTSTR name, float value) {
    RunFenced([&] {
        const SettingRow *row = FindSetting(name);
        std::lock_guard<std::mutex> hold(settingsLock);
        if (row && row->setter == LiveSetter::setFloat) row->member.StoreReal(*this, HeldToRange(*row, value));
        dirty = true;
    });
}

void PlayerStatusSource::ShowPlayerText(const wchar_t *newText) { ShowText(newText, nullptr, {}); }

void PlayerStatusSource::ShowText(const wchar_t *newText, const wchar_t *following, std::vector<KaraokeWord> words) {
    // Copied before the lock, so that storing them cannot fail; stored together, so that
    // no rebuild sees the text without its next line and words.
    String next(newText);
    String after = following ? String(following) : String();
    String wordsText;
    if (!words.empty()) wordsText = newText;
    std::lock_guard<std::mutex> hold(settingsLock);
    dirty = true;
    nextText = std::move(after);
    shownWords.swap(words);
    shownWordsText = std::move(wordsText);
    if (scmpi(next, text) == 0) return;
    text = std::move(next);
}

void PlayerStatusSource::ReplaceCues(vandrel::CueList &&next) {
    std::unique_ptr<DrawnAhead> dropped;  // the pixels of the old list's line, after the lock
    std::lock_guard<std::mutex> hold(settingsLock);
    cues = std::move(next);
    shownCue = kNoCueShown;
    std::vector<KaraokeWord>().swap(shownWords);
    estimate.Clear();
    drawnAhead.swap(dropped);
}

vandrel::LegacyEncoding PlayerStatusSource::LyricsEncoding() const {
    std::lock_guard<std::mutex> hold(settingsLock);
    return vandrel::LegacyEncodingOfSetting(legacyEncoding);
}

// The reported position moved by the lyrics offset (and the file's own, when the
// source takes it), as the lines are picked and filled at it: positive is earlier.
// Held to what a position can be.
int32_t PlayerStatusSource::LyricsPosition(int32_t reportedMs) const {
    int64_t position = static_cast<int64_t>(reportedMs) + lyricsOffset;
    if (useFileOffset) position += cues.FileOffsetMs();
    if (position < INT32_MIN) return INT32_MIN;
    if (position > INT32_MAX) return INT32_MAX;
    return static_cast<int32_t>(position);
}

void PlayerStatusSource::ComposeCue(size_t k, CueText &out) const {
    cues.ShownWordsOf(k, bilingual, out.words);
    cues.TextOf(k, bilingual, out.picked);
    cues.NextTextOf(k, bilingual, out.following);
}

// A position inside the line already shown changes nothing, so that a text the
// player set in between stays until the next line starts. Then the next line is drawn
// ahead when its time is near.
void PlayerStatusSource::ShowCueFor(int32_t reportedMs) {
    CueText shown;
    bool changes = false;
    int32_t positionMs;
    {
        std::lock_guard<std::mutex> hold(settingsLock);
        positionMs = LyricsPosition(reportedMs);
        estimate.Report(positionMs);
        if (const vandrel::Cue *cue = cues.Find(positionMs)) {
            const size_t k = static_cast<size_t>(cue - cues.Cues().data());
            if (k != shownCue || bilingual != shownBilingual) {
                ComposeCue(k, shown);
                shownCue = k;
                shownBilingual = bilingual;
                changes = true;
            }
        }
    }
    if (changes)
        ShowText(reinterpret_cast<const wchar_t *>(shown.picked.c_str()),
                 reinterpret_cast<const wchar_t *>(shown.following.c_str()), std::move(shown.words));
    // Drawing ahead only saves the frame a rebuild: when it fails, the frame rebuilds.
    RunFenced([&] { DrawNextLineAhead(positionMs); });
}

void PlayerStatusSource::DrawNextLineAhead(int32_t positionMs) {
    // The cue a position at the next later time picks, when that time is within
    // kDrawAheadMs (null otherwise). The earliest time after the position is that one:
    // none lies between the time of the cue the position picks and the position.
    const auto due = [&]() -> const vandrel::Cue * {
        if (mode != 0) return nullptr;
        const vandrel::Cue *next = cues.FindNext(positionMs);
        if (!next || static_cast<int64_t>(next->timeMs) - positionMs > kDrawAheadMs) return nullptr;
        return next;
    };
    std::unique_ptr<DrawnAhead> spent;  // freed here, after the lock
    {
        // Most reports are further from the next line: they allocate nothing.
        std::lock_guard<std::mutex> hold(settingsLock);
        spent.swap(spentAhead);
        if (!due()) return;
    }
    CueText next;
    RebuildInputs inputs;
    {
        std::lock_guard<std::mutex> hold(settingsLock);
        const vandrel::Cue *picked = due();
        if (!picked) return;
        ComposeCue(static_cast<size_t>(picked - cues.Cues().data()), next);
        inputs.settings = *this;
    }
    // The inputs of the rebuild that follows when a position picks that cue: what
    // ShowText stores for it, read as CopyForRebuild and Rebuild read it.
    String pickedText(reinterpret_cast<const wchar_t *>(next.picked.c_str()));
    const String following(reinterpret_cast<const wchar_t *>(next.following.c_str()));
    String wordsText;
    if (!next.words.empty()) wordsText = pickedText;
    if (scmpi(pickedText, inputs.settings.text) != 0) inputs.settings.text = std::move(pickedText);
    if (FillsShownWords(inputs.settings, next.words, wordsText)) inputs.words = std::move(next.words);
    inputs.text = WithNextLine(inputs.settings, inputs.settings.text, following, inputs.nextFrom);
    {
        std::lock_guard<std::mutex> hold(settingsLock);
        if (drawnAhead && SameInputs(drawnAhead->inputs, inputs)) return;
    }
    std::unique_ptr<DrawnAhead> drawn = DrawAhead(std::move(inputs), STATUS_TEXT_MAX_CHARS, aheadCache);
    if (!drawn) return;
    if (afterDrawingAhead) afterDrawingAhead(*this);
    std::lock_guard<std::mutex> hold(settingsLock);
    drawnAhead.swap(drawn);
}  // the pixels replaced go here, after the lock
