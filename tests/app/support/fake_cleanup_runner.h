/*
 * Stands in for the cleanup engine so that a test can stop a single-action prepare or execute
 * midway. Each such call records its arguments under the mutex, waits at its own gate, then runs
 * its script with the mutex free. A test can thus hold a gate, poll the count until the call has
 * arrived, check the state in between and release. The batch calls use neither records, gates nor
 * scripts.
 */
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/services/cleanup_runner.h"
#include "engine/cleanup/cleanup_plan_preparation_error.h"

namespace quorvane::app::test {

// A cleanup engine on a script: each call answers with the scripted function, after waiting while
// the call's gate is held. Calls run on worker threads; the records are read once they ended.
class FakeCleanupRunner final : public CleanupRunner {
public:
    struct PrepareCall {
        std::string actionID;
        std::string keeping;
        bool verifyChecksums = false;
    };

    // Holds every later call of the kind until released.
    void holdPreparation() { setHeld(m_holdPrepare, true); }
    void releasePreparation() { setHeld(m_holdPrepare, false); }
    void holdExecution() { setHeld(m_holdExecute, true); }
    void releaseExecution() { setHeld(m_holdExecute, false); }

    // Set both before a call can reach them: they are read without the lock, and calling an empty
    // std::function throws std::bad_function_call.
    std::function<PreparedCleanupPlan(const NextBestAction&, const std::string&, bool)> onPrepare;
    std::function<CleanupExecutionJournal(const NextBestAction&, const PreparedCleanupPlan&, CleanupExecutionMethod,
                                          const std::string&)>
        onExecute;

    PreparedCleanupPlan prepare(const NextBestAction& action, const std::string& keeping,
                                bool verifyChecksums) override {
        {
            std::lock_guard lock(m_mutex);
            prepareCalls.push_back({action.id, keeping, verifyChecksums});
        }
        // The call is already recorded here, so with the gate held prepareCount() reads 1 after a
        // first call although onPrepare has not run.
        waitWhile(m_holdPrepare);
        return onPrepare(action, keeping, verifyChecksums);
    }
    CleanupExecutionJournal execute(const NextBestAction& action, const PreparedCleanupPlan& plan,
                                    CleanupExecutionMethod method, const std::string& journalDirectory) override {
        {
            std::lock_guard lock(m_mutex);
            executeMethods.push_back(method);
            executeFolders.push_back(journalDirectory);
        }
        waitWhile(m_holdExecute);
        return onExecute(action, plan, method, journalDirectory);
    }
    PreparedCleanupBatch prepareBatch(const std::vector<NextBestAction>&, const std::map<std::string, std::string>&,
                                      bool, bool, const CleanupProgress&) override {
        throw CleanupPlanPreparationError(CleanupPlanPreparationError::Kind::notExecutable);
    }
    CleanupBatchRun executeBatch(const std::vector<NextBestAction>&, const PreparedCleanupBatch&,
                                 const std::map<std::string, CleanupExecutionMethod>&, const std::string&,
                                 const CleanupProgress&) override {
        return {};
    }

    std::vector<PrepareCall> prepareCalls;
    // Both lists grow under one lock, so the same index in each belongs to the same execute call.
    std::vector<CleanupExecutionMethod> executeMethods;
    std::vector<std::string> executeFolders;

    std::size_t prepareCount() {
        std::lock_guard lock(m_mutex);
        return prepareCalls.size();
    }
    std::size_t executeCount() {
        std::lock_guard lock(m_mutex);
        return executeMethods.size();
    }

private:
    // Changing the flag under the mutex keeps a release from slipping between a waiter's check and
    // its sleep. Both gates share one condition variable, so notify_one could wake only a call
    // whose own gate is still held.
    void setHeld(bool& flag, bool value) {
        {
            std::lock_guard lock(m_mutex);
            flag = value;
        }
        m_changed.notify_all();
    }
    // The flag comes by reference to be read afresh at each wake-up. There is no time limit, so a
    // held call ends only after its release.
    void waitWhile(const bool& flag) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return !flag; });
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_holdPrepare = false;
    bool m_holdExecute = false;
};

} // namespace quorvane::app::test
