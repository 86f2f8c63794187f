// The frame steps of the runner, end to end: the render thread's frames in the trace,
// the texture and the composited output as pictures, and files written for file mode.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include "devhost/runner/run_devhost.h"

namespace {

using nlohmann::json;

// A path in the temporary folder, with forward slashes so that it sits in JSON as is.
std::string TempPath(const char *name) {
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    std::string path = std::string(folder) + name;
    // A backslash would start an escape sequence in the JSON text.
    for (char &c : path)
        if (c == '\\') c = '/';
    return path;
}

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
    // Four bytes per pixel, rows top down: in a picture 100 wide, At(99, 39) starts at byte (39 *
    // 100 + 99) * 4 = 15996. There is no bounds check, so the tests assert the width first.
    const unsigned char *At(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

// Asks for four channels, so the pixels are RGBA whatever the file stores. If the file can't be
// read, rgba stays empty.
Picture ReadPng(const std::string &path) {
    Picture p;
    int channels = 0;
    if (unsigned char *data = stbi_load(path.c_str(), &p.width, &p.height, &channels, 4)) {
        p.rgba.assign(data, data + static_cast<size_t>(p.width) * p.height * 4);
        stbi_image_free(data);
    }
    // Removed whether or not it could be read, so a later run can't pick up an old picture. Each
    // file can therefore be read only once.
    DeleteFileA(path.c_str());
    return p;
}

// Collects the events named op that belong to frames fromFrame up to, but not including, toFrame.
// An event belongs to the latest "frame" event before it in the trace.
std::vector<json> Between(const DevhostRun &run, int fromFrame, int toFrame, const std::string &op) {
    std::vector<json> found;
    // Events before the first frame count as frame -1, which keeps them out of ranges that start
    // at 0.
    int frame = -1;
    for (const json &e : run.events) {
        if (e["op"] == "frame")
            frame = e["index"];
        else if (e["op"] == op && frame >= fromFrame && frame < toFrame)
            found.push_back(e);
    }
    return found;
}

// Draws a source for two frames, changes its text and draws a third, then compares the traced
// calls with the texture and output pictures.
TEST(FrameSteps, FramesTexturesAndPictures) {
    const std::string texture = TempPath("vandrel_texture.png"), frame = TempPath("vandrel_frame.png");
    DevhostRun run = RunDevhost(R"({"plugins":["Vandrel.dll"],"steps":[
        {"op":"create","name":"box","class":"PlayerStatusSource","pos":[20,10],"size":[64,64],
         "data":{"fontSize":12,"useTextExtents":1,"wrap":1,"extentWidth":100,"extentHeight":40,
                 "backgroundOpacity":50,"backgroundColor":255}},
        {"op":"frames","count":2,"seconds":0.5},
        {"op":"setString","source":"box","key":"text","value":"same size"},
        {"op":"frames","count":1,"seconds":0.5},
        {"op":"texturePng","source":"box","path":")" +
                                texture + R"("},
        {"op":"framePng","path":")" +
                                frame + R"(","width":320,"height":120}]})");
    ASSERT_EQ(run.status, 0) << run.errors;

    auto frames = run.All("frame");
    // Two frames from the first step and one from the second, with indexes 0 to 2.
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ((*frames[2])["index"], 2);
    auto created = run.All("CreateTexture");
    // One texture for all three frames: the fixed extents keep the size at 100 by 40, so the new
    // text is uploaded into the texture that is already there.
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ((*created[0])["cx"], 100);
    EXPECT_EQ((*created[0])["cy"], 40);
    EXPECT_EQ((*created[0])["format"], 6);
    // Frame 2 is the first one after setString, so the new text has to arrive there.
    auto uploads = Between(run, 2, 3, "UploadPixels");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0]["format"], 9);
    // 100 pixels of 4 bytes, with no padding.
    EXPECT_EQ(uploads[0]["pitch"], 400);
    // The item's size is twice the base size: the sprite is twice the texture.
    auto sprites = Between(run, 2, 3, "DrawSprite");
    ASSERT_EQ(sprites.size(), 1u);
    // Position plus doubled extent: 20 + 2 * 100 = 220 across and 10 + 2 * 40 = 90 down.
    EXPECT_EQ(sprites[0]["x2"], 220.0);
    EXPECT_EQ(sprites[0]["y2"], 90.0);
    EXPECT_EQ(sprites[0]["color"], 0xFEFFFFFFu);

    // The texture as its pixels are: blue at alpha 127, not premultiplied.
    Picture t = ReadPng(texture);
    ASSERT_EQ(t.width, 100);
    ASSERT_EQ(t.height, 40);
    const unsigned char *corner = t.At(99, 39);
    EXPECT_EQ(corner[0], 0);
    // Background colour 255 is 0x0000FF, which is blue, the third byte in RGBA. Half of 255 is
    // 127.5, cut to the alpha of 127 below.
    EXPECT_EQ(corner[2], 255);
    EXPECT_EQ(corner[3], 127);

    // The output: the box blended over the dark scene, nothing outside it.
    Picture f = ReadPng(frame);
    ASSERT_EQ(f.width, 320);
    // The box ends at (220, 90), so these points lie five pixels inside and five pixels outside
    // its corner.
    const unsigned char *inside = f.At(215, 85), *outside = f.At(225, 95);
    // The scene's 48 is mixed with blue 255, first by the texture's alpha 127 and then by the 254
    // in the sprite colour's top byte. In integers that is 48 + 102 = 150, with 3 allowed for
    // rounding.
    EXPECT_NEAR(inside[2], 0x30 + (255 - 0x30) * 127 / 255 * 254 / 255, 3);
    // The box has no red, so about half of the scene's 48 is left.
    EXPECT_NEAR(inside[0], 0x30 / 2, 3);
    EXPECT_EQ(outside[0], 0x30);
    EXPECT_EQ(outside[2], 0x30);
    EXPECT_EQ(f.At(215, 85)[3], 255);
}

// Shows three sources one after another. Each is destroyed before the next is created, so a
// picture holds only its own source.
TEST(FrameSteps, ClipAndPointFilteringInTheOutput) {
    const std::string clipped = TempPath("vandrel_clip.png"), point = TempPath("vandrel_point.png"),
                      linear = TempPath("vandrel_linear.png");
    // Spliced in right after "key":, so it supplies the key's name and then the value member.
    const std::string text = R"("text","value":"A line much wider than its two hundred pixel area")";
    DevhostRun run = RunDevhost(R"({"plugins":["Vandrel.dll"],"steps":[
        {"op":"create","name":"c","class":"PlayerStatusSource","pos":[10,10],
         "data":{"fontSize":30,"useTextExtents":1,"extentWidth":200,"extentHeight":50,
                 "backgroundOpacity":100,"backgroundColor":16711680,"baseSizeCX":32.0,"baseSizeCY":32.0}},
        {"op":"setString","source":"c","key":)" +
                                text + R"(},
        {"op":"frames","count":1,"seconds":3},
        {"op":"framePng","path":")" +
                                clipped + R"(","width":640,"height":80},
        {"op":"destroy","source":"c"},
        {"op":"create","name":"p","class":"PlayerStatusSource","pos":[0,0],"size":[128,128],
         "data":{"fontSize":20,"pointFiltering":1}},
        {"op":"setString","source":"p","key":"text","value":"Ag"},
        {"op":"frames","count":1,"seconds":0},
        {"op":"framePng","path":")" +
                                point + R"(","width":128,"height":128},
        {"op":"destroy","source":"p"},
        {"op":"create","name":"l","class":"PlayerStatusSource","pos":[0,0],"size":[128,128],
         "data":{"fontSize":20}},
        {"op":"setString","source":"l","key":"text","value":"Ag"},
        {"op":"frames","count":1,"seconds":0},
        {"op":"framePng","path":")" +
                                linear + R"(","width":128,"height":128}]})");
    ASSERT_EQ(run.status, 0) << run.errors;

    Picture c = ReadPng(clipped);
    ASSERT_EQ(c.width, 640);
    // The area runs from x 10 to 210, so 205 is inside and 215 outside. Red and white both have a
    // full red channel, so the check needn't know where the letters fall.
    EXPECT_GE(c.At(205, 30)[0], 250);   // red background (or white text) inside the area
    EXPECT_EQ(c.At(215, 30)[0], 0x30);  // cut at the area's right edge
    // Far beyond the edge, where an unclipped line could still reach.
    EXPECT_EQ(c.At(400, 30)[0], 0x30);

    // Four times the texture's size: point sampling repeats each texel as a 4 × 4 block,
    // linear filtering does not.
    auto blocky = [](const Picture &p) {
        int differing = 0;
        // Compares each pixel with the top left one of its block: x & ~3 rounds down to a multiple
        // of 4, so 7 becomes 4. Three bytes are compared, which leaves alpha out.
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) differing += memcmp(p.At(x, y), p.At(x & ~3, y & ~3), 3) != 0;
        return differing;
    };
    Picture p = ReadPng(point), l = ReadPng(linear);
    ASSERT_EQ(p.width, 128);
    ASSERT_EQ(l.width, 128);
    EXPECT_EQ(blocky(p), 0);
    // A low bar among 128 * 128 = 16384 pixels: it is enough that the edges of the letters blend.
    EXPECT_GT(blocky(l), 100);
}

// The file exists before the source is created, and is rewritten between two runs of frames. Each
// text should cost one rebuild, in the first frame after it was written.
TEST(FrameSteps, AWrittenFileIsShownAfterOneRebuild) {
    const std::string file = TempPath("vandrel_shown.txt");
    DevhostRun run = RunDevhost(R"({"plugins":["Vandrel.dll"],"steps":[
        {"op":"writeFile","path":")" +
                                file + R"(","text":"first"},
        {"op":"create","name":"f","class":"PlayerStatusSource","data":{"mode":1,"file":")" +
                                file + R"("}},
        {"op":"frames","count":2,"seconds":0.1},
        {"op":"writeFile","path":")" +
                                file + R"(","text":"the second, longer text"},
        {"op":"frames","count":3,"seconds":0.1}]})");
    ASSERT_EQ(run.status, 0) << run.errors;
    DeleteFileA(file.c_str());
    EXPECT_EQ(run.All("AppWarning").size(), 0u);
    // New text may arrive in a new texture or as an upload into the old one, so the sum of both
    // counts the rebuilds either way.
    auto rebuilds = [&](int from, int to) {
        return Between(run, from, to, "CreateTexture").size() + Between(run, from, to, "UploadPixels").size();
    };
    EXPECT_EQ(rebuilds(0, 1), 1u);
    EXPECT_EQ(rebuilds(1, 2), 0u);
    // Frames 0 and 1 come before the second write, so frame 2 is the first that can show the
    // longer text.
    EXPECT_EQ(rebuilds(2, 3), 1u);
    // Covers frames 3 and 4: an unchanged file must not be drawn again.
    EXPECT_EQ(rebuilds(3, 5), 0u);
}

}  // namespace
