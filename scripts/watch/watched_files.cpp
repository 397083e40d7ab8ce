/*
 * Keeps a libuv handle for each path in watched.paths and calls changed when one fires.
 * watchFolders brings that map into line with the folders given: it drops handles that are no
 * longer wanted or whose path now names another inode, then starts those absent. When an event
 * watch fails for a reason other than a missing path, the whole set turns to polling, with the
 * folders' entries watched too. Handles close asynchronously, so the loop must run on after a stop
 * before their memory is freed.
 */
#include "watched_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <set>

// The union gives one allocation for either kind of watch, with handle as their common view.
// Device and inode record what the path named when its watch was made.
struct WatchedPath {
    union {
        uv_fs_event_t event;
        uv_fs_poll_t poll;
        uv_handle_t handle;
    };
    WatchedFiles* watched = nullptr;
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
};

namespace {

// four looks a second: a save is seen within a quarter of a second, at a
// cost of a few stats
constexpr unsigned pollMilliseconds = 250;

// libuv may use the handle until this callback, so the path is freed here and not in stopPath.
void closed(uv_handle_t* handle)
{
    delete static_cast<WatchedPath*>(handle->data);
}

// Callers may drop their map entry straight after this. The check matters because uv_close must
// not be called twice on one handle.
void stopPath(WatchedPath* path)
{
    if (!uv_is_closing(&path->handle))
        uv_close(&path->handle, closed);
}

void onEvent(uv_fs_event_t* handle, const char* name, int, int)
{
    auto* path = static_cast<WatchedPath*>(handle->data);
    path->watched->changed(name != nullptr ? path->path + "/" + name : path->path);
}

// The status is not looked at, so a path that can no longer be read counts as a change too.
void onPoll(uv_fs_poll_t* handle, int, const uv_stat_t*, const uv_stat_t*)
{
    auto* path = static_cast<WatchedPath*>(handle->data);
    path->watched->changed(path->path);
}

bool identity(const std::string& path, dev_t& device, ino_t& inode)
{
    struct stat status;
    if (stat(path.c_str(), &status) != 0)
        return false;
    device = status.st_dev;
    inode = status.st_ino;
    return true;
}

// the folders and, when looking, the files in them
std::set<std::string> wanted(const WatchedFiles& watched, const std::vector<std::string>& folders)
{
    std::set<std::string> paths(folders.begin(), folders.end());
    // An event watch on a folder reports its entries, but a poll only stats its own path, and
    // writing to a file leaves its folder's stat alone.
    if (!watched.polling)
        return paths;
    for (const std::string& folder : folders) {
        DIR* entries = opendir(folder.c_str());
        if (entries == nullptr)
            continue;
        while (const dirent* entry = readdir(entries)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                paths.insert(folder + "/" + name);
        }
        closedir(entries);
    }
    return paths;
}

int startPath(WatchedFiles& watched, WatchedPath* path)
{
    path->watched = &watched;
    if (watched.polling) {
        uv_fs_poll_init(watched.loop, &path->poll);
        path->handle.data = path;
        return uv_fs_poll_start(&path->poll, onPoll, path->path.c_str(), pollMilliseconds);
    }
    uv_fs_event_init(watched.loop, &path->event);
    // Set before the start, since closed needs it even when the start fails.
    path->handle.data = path;
    return uv_fs_event_start(&path->event, onEvent, path->path.c_str(), 0);
}

} // namespace

bool watchFolders(WatchedFiles& watched, const std::vector<std::string>& folders, std::string& why)
{
    const std::set<std::string> paths = wanted(watched, folders);
    for (auto it = watched.paths.begin(); it != watched.paths.end();) {
        dev_t device = 0;
        ino_t inode = 0;
        WatchedPath* path = it->second;
        // An inotify watch follows the inode, not the name, so a folder replaced under the same
        // name needs a new handle.
        const bool same =
            identity(path->path, device, inode) && device == path->device && inode == path->inode;
        if (paths.count(it->first) && same) {
            ++it;
            continue;
        }
        stopPath(path);
        it = watched.paths.erase(it);
    }
    for (const std::string& name : paths) {
        if (watched.paths.count(name))
            continue;
        auto* path = new WatchedPath();
        path->path = name;
        // No handle is initialised yet, so a plain delete is enough; a later call tries the path
        // again.
        if (!identity(name, path->device, path->inode)) {
            delete path;
            continue;
        }
        const int status = startPath(watched, path);
        if (status == 0) {
            watched.paths[name] = path;
            continue;
        }
        // The handle was initialised even though its start failed, so it has to go through
        // uv_close.
        stopPath(path);
        if (watched.polling || status == UV_ENOENT)
            continue;
        // inotify's limit of watches (ENOSPC) or of instances (EMFILE)
        why = std::string("inotify: ") + uv_strerror(status);
        stopWatching(watched);
        watched.polling = true;
        std::string ignored;
        // With polling set, the inner call cannot reach this branch, so it recurses once at most.
        // Later calls stay with polling and return true.
        watchFolders(watched, folders, ignored);
        return false;
    }
    return true;
}

void stopWatching(WatchedFiles& watched)
{
    for (auto& entry : watched.paths)
        stopPath(entry.second);
    watched.paths.clear();
}
