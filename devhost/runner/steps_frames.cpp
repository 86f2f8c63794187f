// The frame steps: a render thread that runs the host's frame loop over the scene's
// items while the UI thread keeps dispatching messages, pictures of textures and of
// the output frame, and files written for the sources to read.
#include <cstdio>
#include <exception>
#include <map>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBIW_WINDOWS_UTF8
#include <stb/stb_image_write.h>

#include "devhost/obsapi/devhost_frame.h"
#include "devhost/runner/runner.h"
#include "win32/handle_owner.h"
#include "win32/utf.h"

namespace {

// The texture each item made last, by item name (a picture of it is its current state).
std::map<std::string, int> itemTextures;
// Nothing here resets the counter, so numbering runs on from one "frames" step to the next: after
// a first step of 10 frames (0 to 9), the second starts at 10.
unsigned long long frameIndex = 0;

// Lives on the stack of Frames and is shared with the render thread by pointer, without a lock.
// The thread alone writes `error`, and Frames reads it only after its wait; empty means that no
// frame failed.
struct FrameJob {
    Runner *runner;
    int count;
    float seconds;
    bool realtime;  // one frame every `seconds` of wall-clock time, as a live host renders
    std::string error;
};

void RunFrames(FrameJob &job) {
    ULONGLONG start = GetTickCount64();
    for (int k = 0; k < job.count; ++k) {
        if (job.realtime) {
            // Due times count from the start of the step, not from the previous frame, so one slow
            // frame does not shift the later ones. With `seconds` 0.25, frame 3 is due 750 ms
            // after the start.
            ULONGLONG due = start + static_cast<ULONGLONG>(k * job.seconds * 1000.0f);
            ULONGLONG now = GetTickCount64();
            // Both times are unsigned, so they are compared before subtracting. A late frame runs
            // at once; none is dropped.
            if (due > now) Sleep(static_cast<DWORD>(due - now));
        }
        job.runner->Trace({{"op", "frame"}, {"index", frameIndex++}});
        DevBeginFrame();
        for (auto &item : job.runner->items) {
            ImageSource *source = item->source;
            if (!source) continue;
            // A changed id is the only sign that PrepareFrame made a texture. If it made several,
            // the last one counts; if none, the item keeps its earlier entry.
            int before = DevLastCreatedTextureId();
            source->PrepareFrame();
            int after = DevLastCreatedTextureId();
            if (after != before) itemTextures[item->name] = after;
            source->Tick(job.seconds);
            // Asked after Tick, so a size that Tick changes already applies to this frame.
            Vect2 size = item->hasSize ? item->size : source->GetSize();
            source->Render(item->pos, size);
        }
        // With a display, the host's main window shows the scene live.
        HWND main = API->GetMainWindowHandle();
        // This only marks the window for repainting; the painting itself happens when the UI
        // thread dispatches the paint message.
        if (main && IsWindowVisible(main)) InvalidateRect(main, nullptr, FALSE);
    }
}

// No exception may leave a thread function, as that would end the process. Failures become text in
// the job, which Frames throws again on the UI thread.
DWORD WINAPI FrameThread(void *context) {
    auto &job = *static_cast<FrameJob *>(context);
    try {
        RunFrames(job);
    } catch (const std::exception &e) {
        job.error = e.what();
    } catch (...) {
        job.error = "exception";
    }
    return 0;
}

void Frames(Runner &runner, const Json &step) {
    FrameJob job{&runner,
                 IntMember(step, "count"),
                 static_cast<float>(NumberMember(step, "seconds")),
                 BoolMember(step, "realtime", false),
                 {}};
    // A count of 0 is allowed and renders nothing.
    if (job.count < 0) throw ScenarioError("\"count\" must not be negative");
    if (job.seconds < 0.0f) throw ScenarioError("\"seconds\" must not be negative");
    HandleOwner thread(CreateThread(nullptr, 0, FrameThread, &job, 0, nullptr));
    if (!thread) throw ScenarioError("no render thread");
    runner.WaitPumping(thread.get());
    if (!job.error.empty()) throw ScenarioError("a frame failed: " + job.error);
}

// Expects four bytes per pixel and rows without padding, so a width of 100 means 400 bytes per
// row. The trace is written only once the file is.
void WritePng(Runner &runner, const char *op, const std::string &path, unsigned w, unsigned h,
              const std::vector<unsigned char> &rgba) {
    if (!stbi_write_png(path.c_str(), static_cast<int>(w), static_cast<int>(h), 4, rgba.data(),
                        static_cast<int>(w * 4)))
        throw ScenarioError("cannot write " + path);
    runner.Trace({{"op", op}, {"path", path}, {"width", w}, {"height", h}});
}

void TexturePng(Runner &runner, const Json &step) {
    Item &item = runner.FindItem(step);
    std::string path = TextMember(step, "path");
    // The map is filled while frames run, so an item has no picture until a "frames" step has had
    // it make a texture.
    auto it = itemTextures.find(item.name);
    DevTexturePixels pixels{};
    if (it == itemTextures.end() || !DevGetTexturePixelsById(it->second, &pixels))
        throw ScenarioError("source \"" + item.name + "\" has no texture");
    // B, G, R, A as the texture holds them, written as R, G, B, A.
    std::vector<unsigned char> rgba(static_cast<size_t>(pixels.width) * pixels.height * 4);
    // Swaps the first and third byte of each pixel: 10, 20, 30, 255 becomes 30, 20, 10, 255.
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = pixels.bgra[i + 2];
        rgba[i + 1] = pixels.bgra[i + 1];
        rgba[i + 2] = pixels.bgra[i];
        rgba[i + 3] = pixels.bgra[i + 3];
    }
    WritePng(runner, "texturePng", path, pixels.width, pixels.height, rgba);
}

void FramePng(Runner &runner, const Json &step) {
    std::string path = TextMember(step, "path");
    int w = IntMember(step, "width"), h = IntMember(step, "height");
    // A size smaller than the frame is fine and gives the part that starts at 0, 0.
    if (w <= 0 || h <= 0 || static_cast<unsigned>(w) > DevFrameWidth() || static_cast<unsigned>(h) > DevFrameHeight())
        throw ScenarioError("the frame is " + std::to_string(DevFrameWidth()) + " x " +
                            std::to_string(DevFrameHeight()));
    std::vector<unsigned char> rgba(static_cast<size_t>(w) * h * 4);
    DevCopyFrame(0, 0, w, h, rgba.data());
    WritePng(runner, "framePng", path, w, h, rgba);
}

void WriteTextFile(Runner &runner, const Json &step) {
    std::string path = TextMember(step, "path"), text = TextMember(step, "text");
    FILE *file = _wfopen(Utf8ToWide(path).c_str(), L"wb");
    if (!file) throw ScenarioError("cannot write " + path);
    bool ok = fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // too, because buffered bytes may fail to reach the disk only here.
    ok = fclose(file) == 0 && ok;
    if (!ok) throw ScenarioError("cannot write " + path);
    runner.Trace({{"op", "writeFile"}, {"path", path}, {"bytes", text.size()}});
}

}  // namespace

void RegisterFrameSteps(Runner &runner) {
    runner.AddStep("frames", Frames);
    runner.AddStep("texturePng", TexturePng);
    runner.AddStep("framePng", FramePng);
    runner.AddStep("writeFile", WriteTextFile);
}
