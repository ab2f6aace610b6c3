#include "services/FileWorker.h"

#include <memory>

#include "engine/App.h"

namespace tolvani {

FileWorker::FileWorker() : thread_([this] { Run(); }) {}

FileWorker::~FileWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void FileWorker::Post(std::function<void()> job) {
    if (!job) return;
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void FileWorker::Run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // What was posted before the stop still runs: a package being saved is finished.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

FileWorker& FileWorker::Of(engine::App& app) {
    if (FileWorker* worker = app.Find<FileWorker>()) return *worker;
    return app.Keep(std::make_shared<FileWorker>());
}

}  // namespace tolvani
