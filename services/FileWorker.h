#pragma once
// One worker thread for file work that must not stall a frame (saving a downloaded package,
// reading its digest). Jobs run one at a time, in the order they were posted; a job owns what it
// touches and reports back through shared state that the frame thread polls.
//
// The app owns its worker (kept on the app, Of()); destroying the worker runs the jobs already
// posted and joins the thread, so no file work outlives the app and no thread is left detached.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace tolvani::engine {
class App;
}

namespace tolvani {

class FileWorker {
public:
    FileWorker();
    ~FileWorker();
    FileWorker(const FileWorker&) = delete;
    FileWorker& operator=(const FileWorker&) = delete;

    // Queues a job; safe from any thread. Jobs posted after shutdown began are dropped.
    void Post(std::function<void()> job);

    // The app's worker, made and kept on the app at first use.
    static FileWorker& Of(engine::App& app);

private:
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace tolvani
