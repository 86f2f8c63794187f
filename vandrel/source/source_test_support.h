// Shared by the source's tests: owners for the host objects a test makes, and sources
// made by the create callback from JSON settings.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "devhost/obsapi/devhost_api.h"
#include "vandrel/plugin/create_source.h"
#include "vandrel/source/player_status_source.h"

struct RootDeleter {
    void operator()(XElement *e) const { DevDestroyRootElement(e); }
};
using Root = std::unique_ptr<XElement, RootDeleter>;

struct SourceDeleter {
    void operator()(ImageSource *s) const { delete s; }
};
using Source = std::unique_ptr<PlayerStatusSource, SourceDeleter>;

// An item element named `name` whose child "data" holds the given JSON values.
struct Settings {
    explicit Settings(const char *json = "{}", const wchar_t *name = L"s") : root(DevCreateRootElement(name)) {
        data = root->CreateElement(L"data");
        char error[128];
        EXPECT_TRUE(DevLoadElementJson(data, json, error, sizeof error)) << error;
    }
    Root root;
    XElement *data;
};

inline Source Create(XElement *data) { return Source(static_cast<PlayerStatusSource *>(CreateSourceCallback(data))); }

inline std::wstring Text(const String &s) { return s.Array() ? s.Array() : L""; }
