#pragma once
// The GTK module's DesktopServices: opens GTK on the first display service asked for, owns the
// one web view and the one picker that may be open, and the notifier. Callbacks that GTK's main
// loop raises are queued and run at the end of Pump, so game code never runs inside a GTK signal
// and may open a new view from a result.

#include <deque>
#include <memory>
#include <optional>

#include "engine/gtk/DesktopServices.h"
#include "engine/gtk/GtkPicturePicker.h"
#include "engine/gtk/GtkWebView.h"
#include "engine/gtk/LibnotifyNotifier.h"

namespace tolvani::engine {

class GtkDesktopServices final : public DesktopServices {
public:
    explicit GtkDesktopServices(Reporter report) : report_(std::move(report)) {}
    ~GtkDesktopServices() override;

    void Pump() override;
    std::string DisplayProblem() override;
    bool OpenWebView(const std::string& url, ScreenArea area, MessageHandler onMessage,
                     std::function<void()> onClosed) override;
    void PlaceWebView(ScreenArea area) override {
        if (view_) view_->Place(area);
    }
    void CloseWebView() override;
    bool WebViewOpen() const override { return view_ != nullptr; }
    void PickImage(const std::string& title, const std::string& destination,
                   std::function<void(const std::string& path)> onPicked, std::function<void()> onFailed) override;
    std::string NotificationProblem() override { return notifier_.Problem(); }
    bool ShowNotification(const std::string& title, const std::string& text, std::vector<Action> actions,
                          std::function<void(const std::string& actionId)> onClick) override;
    ConvertedPicture ConvertPicture(const std::string& source, const std::string& destination) override;

    // Tests and benchmarks reach the open view (null when none).
    GtkWebView* OpenView() { return view_.get(); }

private:
    void Report(const std::string& line) const {
        if (report_) report_(line);
    }
    void Later(std::function<void()> call) { due_.push_back(std::move(call)); }
    // Converts on one of GLib's worker threads (a large photo takes a few hundred milliseconds)
    // and calls `done` from Pump, unless these services are gone by then.
    void ConvertInBackground(const std::string& source, const std::string& destination,
                             std::function<void(const ConvertedPicture&)> done);

    Reporter report_;
    std::optional<std::string> displayProblem_;
    std::unique_ptr<GtkWebView> view_;
    std::unique_ptr<GtkPicturePicker> picker_;
    LibnotifyNotifier notifier_;
    // Views and pickers that ended inside a GTK signal are destroyed after it returns.
    std::vector<std::unique_ptr<GtkWebView>> endedViews_;
    std::vector<std::unique_ptr<GtkPicturePicker>> endedPickers_;
    std::deque<std::function<void()>> due_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tolvani::engine
