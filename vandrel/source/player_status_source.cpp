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
    // finishes before the settings, the text and the cues are replaced, and none
    // arrives afterwards.
    DetachStatusWindow(statusWindow);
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
    std::lock_guard<std::mutex> hold(settingsLock);
    cues = std::move(next);
    shownCue = kNoCueShown;
    std::vector<KaraokeWord>().swap(shownWords);
    estimate.Clear();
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

// A position inside the line already shown changes nothing, so that a text the
// player set in between stays until the next line starts.
void PlayerStatusSource::ShowCueFor(int32_t reportedMs) {
    std::u16string picked, following;
    std::vector<KaraokeWord> words;
    {
        std::lock_guard<std::mutex> hold(settingsLock);
        const int32_t positionMs = LyricsPosition(reportedMs);
        estimate.Report(positionMs);
        const vandrel::Cue *cue = cues.Find(positionMs);
        if (!cue) return;
        const size_t k = static_cast<size_t>(cue - cues.Cues().data());
        if (k == shownCue && bilingual == shownBilingual) return;
        cues.ShownWordsOf(k, bilingual, words);
        shownCue = k;
        shownBilingual = bilingual;
        cues.TextOf(k, bilingual, picked);
        cues.NextTextOf(k, bilingual, following);
    }
    ShowText(reinterpret_cast<const wchar_t *>(picked.c_str()), reinterpret_cast<const wchar_t *>(following.c_str()),
             std::move(words));
}
