// One of the GTK module's sources: includes GTK.
#include "engine/gtk/GtkDesktopServices.h"

#include <gtk/gtk.h>

#include "engine/gtk/PictureConverter.h"

namespace tolvani::engine {

GtkDesktopServices::~GtkDesktopServices() {
    view_.reset();
    picker_.reset();
    endedViews_.clear();
    endedPickers_.clear();
}

void GtkDesktopServices::Pump() {
    // A bounded number of steps: a page that keeps the loop busy cannot hold up the game's frame.
    GMainContext* context = g_main_context_default();
    // FALSE keeps an iteration from blocking, and the loop ends early once one finds nothing to
    // dispatch.
    for (int step = 0; step < 200 && g_main_context_iteration(context, FALSE); ++step) {
    }
    // Views and pickers that ended during the iterations above are destroyed here, after their own
    // callbacks have returned and before the queued calls tell the game about it.
    endedViews_.clear();
    endedPickers_.clear();
    while (!due_.empty()) {
        // Taken off the queue before it runs, so the call may add to due_ itself; what it adds
        // still runs in this loop.
        auto call = std::move(due_.front());
        due_.pop_front();
        call();
    }
}

std::string GtkDesktopServices::DisplayProblem() {
    // The outcome is kept either way: GTK is initialised once and a failure is logged once.
    if (!displayProblem_) {
        // gtk_init_check, unlike gtk_init, returns instead of ending the program without a display.
        displayProblem_ = gtk_init_check(nullptr, nullptr) ? std::string() : std::string("GTK cannot open the display");
        if (!displayProblem_->empty()) Report(*displayProblem_);
    }
    return *displayProblem_;
}

bool GtkDesktopServices::OpenWebView(const std::string& url, ScreenArea area, MessageHandler onMessage,
                                     std::function<void()> onClosed) {
    if (!GtkWebView::IsWebAddress(url)) {
        Report("web view: refused to open the non-web address '" + url + "'");
        return false;
    }
    if (!DisplayProblem().empty()) return false;
    CloseWebView();
    GtkWebView::Callbacks callbacks;
    callbacks.report = report_;
    callbacks.finished = [this, onMessage = std::move(onMessage)](const std::string& message) {
        // This lambda belongs to the view's callbacks, so destroying the view here would destroy
        // the captures in use. It is parked until Pump clears it.
        if (view_) endedViews_.push_back(std::move(view_));
        Later([onMessage, message] {
            if (onMessage) onMessage(message);
        });
    };
    callbacks.closed = [this, onClosed = std::move(onClosed)] {
        if (view_) endedViews_.push_back(std::move(view_));
        Later([onClosed] {
            if (onClosed) onClosed();
        });
    };
    view_ = std::make_unique<GtkWebView>(url, area, std::move(callbacks));
    return true;
}

void GtkDesktopServices::CloseWebView() {
    view_.reset();
}

void GtkDesktopServices::PickImage(const std::string& title, const std::string& destination,
                                   std::function<void(const std::string& path)> onPicked,
                                   std::function<void()> onFailed) {
    if (!DisplayProblem().empty()) {
        // Queued instead of called, so the caller never gets its answer from inside PickImage.
        Later(std::move(onFailed));
        return;
    }
    // A new request replaces an unanswered one, as the platform's own picker does.
    if (picker_) endedPickers_.push_back(std::move(picker_));
    picker_ = std::make_unique<GtkPicturePicker>(
        title, [this, destination, onPicked = std::move(onPicked), onFailed](const std::string& file) {
            if (picker_) endedPickers_.push_back(std::move(picker_));
            // An empty path means that no picture was chosen.
            if (file.empty()) {
                Later(onFailed);
                return;
            }
            // The handlers are copied into the new callback because the picker that holds this one
            // may be gone before the conversion ends.
            ConvertInBackground(file, destination, [this, file, destination, onPicked, onFailed](const ConvertedPicture& picture) {
                if (!picture.Ok()) {
                    Report("picker: " + file + ": " + picture.error);
                    Later(onFailed);
                    return;
                }
                Later([onPicked, destination] { onPicked(destination); });
            });
        });
}

namespace {
// One conversion's input and result, shared by two threads in turn: the worker writes `result`,
// and the finished callback reads it afterwards on the frame thread.
struct Conversion {
    std::string source;
    std::string destination;
    ConvertedPicture result;
    std::weak_ptr<bool> servicesAlive;
    std::function<void(const ConvertedPicture&)> done;
};
}  // namespace

void GtkDesktopServices::ConvertInBackground(const std::string& source, const std::string& destination,
                                             std::function<void(const ConvertedPicture&)> done) {
    // Owned by the finished callback, which deletes it whether or not `done` is run.
    auto* job = new Conversion{source, destination, {}, alive_, std::move(done)};
    // The finished callback runs in this thread's main context, which Pump iterates.
    GTask* task = g_task_new(
        nullptr, nullptr,
        +[](GObject*, GAsyncResult*, gpointer data) {
            auto* job = static_cast<Conversion*>(data);
            // `done` captures the services by raw pointer, so it must not run once they are gone;
            // the result is then dropped, though the PNG may already be written.
            if (job->servicesAlive.lock()) job->done(job->result);
            delete job;
        },
        job);
    // No destroy function is given, since the callback already deletes the job and a second delete
    // would follow.
    g_task_set_task_data(task, job, nullptr);
    // The worker touches only the job, never the services, which may be destroyed meanwhile.
    g_task_run_in_thread(task, +[](GTask* task, gpointer, gpointer data, GCancellable*) {
        auto* job = static_cast<Conversion*>(data);
        job->result = PictureConverter::Convert(job->source, job->destination);
        // This schedules the finished callback, so the result has to be stored first. The boolean
        // itself is not read.
        g_task_return_boolean(task, TRUE);
    });
    // Drops only the creator's reference; the running task keeps its own until the callback has
    // run.
    g_object_unref(task);
}

bool GtkDesktopServices::ShowNotification(const std::string& title, const std::string& text, std::vector<Action> actions,
                                          std::function<void(const std::string& actionId)> onClick) {
    std::vector<LibnotifyNotifier::Button> buttons;
    for (auto& action : actions) buttons.push_back({std::move(action.id), std::move(action.label)});
    const std::string error = notifier_.Show(title, text, std::move(buttons),
                                             [this, onClick = std::move(onClick)](const std::string& actionId) {
                                                 // The click is queued like the other callbacks, so
                                                 // the game's handler runs at the end of a Pump.
                                                 Later([onClick, actionId] { onClick(actionId); });
                                             });
    if (!error.empty()) Report("notification not shown: " + error);
    return error.empty();
}

ConvertedPicture GtkDesktopServices::ConvertPicture(const std::string& source, const std::string& destination) {
    // Runs on the calling thread and returns when the file is done, unlike the picker's
    // conversion.
    return PictureConverter::Convert(source, destination);
}

}  // namespace tolvani::engine
