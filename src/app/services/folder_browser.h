#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "app/core/worker_bridge.h"
#include "app/services/folder_listing.h"

namespace quorvane::app {

// The folder chooser's model: the folder on show and its subfolders. Everything that asks the file
// system runs on a thread of its own, never on the window's: a folder on a mount whose server stopped
// answering stays `reading` while the window goes on, and whatever comes back for a folder or a
// choice no longer current is dropped. Such a reader is left behind, detached; nothing waits for
// it, neither this object's end nor the program's.
class FolderBrowser final : public QObject {
    Q_OBJECT

public:
    enum class State { reading, listed, unreadable };

    explicit FolderBrowser(QObject* parent = nullptr);
    ~FolderBrowser() override;

    // Shows `folder` (an absolute path, taken lexically): `changed` now, and again once its listing
    // is read.
    void open(const std::string& folder);
    const std::string& folder() const noexcept { return m_folder; }
    State state() const noexcept { return m_state; }
    // Empty until the listing is read.
    const std::vector<std::string>& subfolders() const noexcept { return m_subfolders; }
    // The errno value that kept the folder from being read (state unreadable).
    int error() const noexcept { return m_error; }

    // Resolves a chosen path (chosenFolder) off the window's thread; `done` runs on it with the
    // folder, or without one when the path is no folder. A later choice or open() drops it.
    void choose(const std::string& path, std::function<void(std::optional<std::string>)> done);
    bool isChoosing() const noexcept { return m_choosing; }

signals:
    void changed();

private:
    // Runs `work` on a detached thread and `done` with its value on this object's thread, unless
    // this object is gone by then. False when no thread could be had.
    template <class Value>
    bool runAside(std::function<Value()> work, std::function<void(Value)> done);

    WorkerBridge m_bridge;
    std::uint64_t m_generation = 0;
    std::uint64_t m_choiceGeneration = 0;
    std::string m_folder;
    State m_state = State::reading;
    std::vector<std::string> m_subfolders;
    int m_error = 0;
    bool m_choosing = false;
};

} // namespace quorvane::app
