#pragma once
// The folders the watch is told of changes in: inotify's watches through
// libuv, one a folder; or, where inotify cannot watch them all (its limit of
// watches reached), a look at each folder and file four times a second. The
// set is made again after each change, so that a folder replaced, made or
// renamed back is watched as it is now.

#include <uv.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

struct WatchedPath;

struct WatchedFiles {
    uv_loop_t* loop = nullptr;
    // called with the path (the watched folder's, then the name in it) of
    // each change
    std::function<void(const std::string&)> changed;
    bool polling = false;
    std::map<std::string, WatchedPath*> paths;
};

// watches these folders, and no others; false where inotify cannot, with
// why, and the looks taken up instead
bool watchFolders(WatchedFiles& watched, const std::vector<std::string>& folders, std::string& why);

void stopWatching(WatchedFiles& watched);
