/*
 * Reads folders and resolves chosen paths on detached threads, and takes the answers back on the
 * object's own thread through the bridge. Two counters decide whether an answer still counts:
 * open() advances both and so drops an earlier listing and a pending choice, while choose()
 * advances only its own and leaves a listing under way alone. The workers get copies of the paths
 * and never touch the members.
 */
#include "app/services/folder_browser.h"

#include <cerrno>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/platform/file_path.h"

namespace quorvane::app {

FolderBrowser::FolderBrowser(QObject* parent) : QObject(parent), m_bridge(this) {}

// Closing the bridge is all: a reader still out finds its answer dropped.
FolderBrowser::~FolderBrowser() { m_bridge.close(); }

template <class Value>
bool FolderBrowser::runAside(std::function<Value()> work, std::function<void(Value)> done) {
    try {
        // The poster is taken before the thread starts, so the worker needs nothing of this
        // object, which may be gone by the time work() returns.
        std::thread([poster = m_bridge.poster(), work = std::move(work), done = std::move(done)]() mutable {
            auto value = std::make_shared<Value>(work());
            poster.post([done = std::move(done), value] { done(std::move(*value)); });
        }).detach();
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void FolderBrowser::open(const std::string& folder) {
    const std::uint64_t generation = ++m_generation;
    ++m_choiceGeneration;
    m_folder = platform::lexicallyNormalized(folder);
    m_state = State::reading;
    m_subfolders.clear();
    m_error = 0;
    m_choosing = false;
    const bool started =
        runAside<FolderListing>([folder = m_folder] { return listSubfolders(folder, platform::readMountTable()); },
                                [this, generation](FolderListing listing) {
                                    // If "/a" was opened as generation 1 and "/b" as 2, a late
                                    // answer for "/a" compares 1 with 2 and is dropped.
                                    if (generation != m_generation) return;
                                    m_error = listing.error;
                                    m_state = listing.error == 0 ? State::listed : State::unreadable;
                                    m_subfolders = std::move(listing.subfolders);
                                    emit changed();
                                });
    if (!started) {
        m_state = State::unreadable;
        m_error = EAGAIN;
    }
    emit changed();
}

void FolderBrowser::choose(const std::string& path, std::function<void(std::optional<std::string>)> done) {
    const std::uint64_t generation = ++m_choiceGeneration;
    m_choosing = true;
    const bool started =
        runAside<std::optional<std::string>>([path] { return chosenFolder(path); },
                                             [this, generation, done](std::optional<std::string> folder) {
                                                 if (generation != m_choiceGeneration) return;
                                                 // Cleared before the signal and `done`, so whoever
                                                 // they call sees the choice as finished.
                                                 m_choosing = false;
                                                 emit changed();
                                                 done(std::move(folder));
                                             });
    if (!started) {
        m_choosing = false;
        done(std::nullopt);
    }
    emit changed();
}

} // namespace quorvane::app
