// Every stored setting of a status text source, as one value. The source keeps it and
// copies it whole for a rebuild; rendering, the frame and the settings dialog read it.
// Which key of the settings element each field is stored under, its default, its live
// setter and how the dialog shows it: the settings table (settings_table.h).
#pragma once

#include <cstdint>

#include "host/obsapi.h"

struct SourceSettings {
    int mode = 0;      // what is shown: 0 the text, 1 the content of the file
    String text;       // the text to show, from the player or a setter (never read from storage)
    String file;       // the file shown in mode 1
    String font;       // the face
    int fontSize = 0;  // in pixels
    uint32_t color = 0;
    int textOpacity = 0;  // per cent
    int scrollSpeed = 0;  // texture pixels a second; 0: no scrolling
    bool bold = false, italic = false, underline = false, vertical = false;
    int backgroundOpacity = 0;  // per cent
    uint32_t backgroundColor = 0;
    bool useOutline = false;
    float outlineSize = 0.0f;
    uint32_t outlineColor = 0;
    int outlineOpacity = 0;  // per cent
    // A text area of extentWidth x extentHeight: the text wraps in it (wrap), keeps its
    // last lines (scrollMode) and is aligned (align: left, centre, right); without wrap,
    // the least size of the texture and the clip of the sprite.
    bool useTextExtents = false;
    int extentWidth = 0, extentHeight = 0;
    bool wrap = false, scrollMode = false;
    int align = 0;
    float baseSizeCX = 0.0f, baseSizeCY = 0.0f;  // the item's size at scale 1
    bool pointFiltering = false;                 // nearest-texel sampling of the sprite
    int msgtype = 0;                             // the status window's kind (player_protocol.h)
    // Whether a position shows the lines of every cue of the time it picks, joined by a
    // line feed (an original with its translation), instead of the first alone.
    bool bilingual = false;
    // The karaoke fill of a lyrics line: 0 none, 1 the lines that carry word times, 2
    // every line (a line without word times as one word). The sung part is drawn in
    // karaokeColor, outlined in karaokeOutlineColor.
    int karaoke = 0;
    uint32_t karaokeColor = 0;
    uint32_t karaokeOutlineColor = 0;
    // Milliseconds added to every reported position (positive shows lines earlier), and
    // whether the lyrics file's own [offset:] tag is added to it.
    int lyricsOffset = 0;
    bool useFileOffset = false;
    // The line of the next later time shown under the current one, at nextLineOpacity
    // per cent of the text's opacity.
    bool nextLine = false;
    int nextLineOpacity = 0;
    // A change of the shown text cross-fades over fadeMs of frame time; 0 cuts.
    int fadeMs = 0;
    // What a lyrics file without a byte order mark that is not UTF-8 is read as: 0 GBK,
    // 1 Big5, 2 Shift-JIS.
    int legacyEncoding = 0;
};
